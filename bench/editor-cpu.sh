#!/usr/bin/env bash
# CPU of a host process showing Tindrel's editor (VST3, the "Demo Groove" kit loaded) against the
# same host showing a trivial plug-in's editor of the same size (bench/editor_cpu), at rest and
# playing (the kit's kick and snare in turn every 400 ms), at 100 % and 200 %. Each round runs
# every case once, the two plug-ins back to back, which of them first alternating from round to
# round; the table gives each round's figure, their mean, Tindrel's mean minus the baseline's,
# and for reference the X server's CPU over the same intervals and what each editor painted.
#
#   bench/editor-cpu.sh [BUILD=build] [ROUNDS=2] [SECONDS=10] [CORE=7] [XCORE=6] [WARMUP=3]
#
# The host runs pinned to CORE and the private Xvfb (2400 x 1400, so the 200 % window fits with
# the pointer parked outside it) to XCORE; CORE=none pins neither. Builds its targets in BUILD
# (configured already), works in a temporary folder with its own data root and leaves the last
# round's window snapshots and every run's output there (its path is printed).
set -euo pipefail
build="$(realpath "${1:-build}")"
rounds="${2:-2}"
seconds="${3:-10}"
core="${4:-7}"
xcore="${5:-6}"
warmup="${6:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
source "$root/scripts/env.sh"
source "$root/scripts/xvfb.sh"

work="$(mktemp -d /tmp/tindrel-editor-cpu-XXXXXX)"
echo "working in $work"
if ! ninja -C "$build" -j "$TINDREL_JOBS" Tindrel_VST3 TindrelBaseline_VST3 tindrel_editor_cpu tindrel_assets \
        tindrel_factory_content >"$work/build.txt" 2>&1; then
    cat "$work/build.txt" >&2
    exit 1
fi

tool="$build/bench/editor_cpu/tindrel_editor_cpu"
tindrel="$build/Tindrel_artefacts/RelWithDebInfo/VST3/Tindrel.vst3"
baseline="$build/bench/editor_cpu/TindrelBaseline_artefacts/RelWithDebInfo/VST3/TindrelBaseline.vst3"
for f in "$tool" "$tindrel" "$baseline" "$build/appdata/Assets.vqa" "$build/Factory Presets" "$build/Factory Slots"; do
    [ -e "$f" ] || { echo "missing $f" >&2; exit 1; }
done

export XDG_DATA_HOME="$work/data"
data_root="$XDG_DATA_HOME/Vastrumel/Tindrel"
mkdir -p "$data_root"
for item in appdata "Factory Presets" "Factory Slots"; do
    cp -r "$build/$item" "$data_root/$item"
done
preset="$data_root/Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset"

TINDREL_XVFB_SCREEN=2400x1400x24 tindrel_start_xvfb
trap 'tindrel_stop_xvfb; rm -rf "$work/data"' EXIT
pin=()
if [ "$core" != none ]; then
    pin=(taskset -c "$core")
    taskset -pc "$xcore" "$TINDREL_XVFB_PID" >/dev/null
fi
echo "DISPLAY=$DISPLAY, host on core $core, Xvfb (pid $TINDREL_XVFB_PID) on core $xcore, $seconds s per run after ${warmup} s"

# One run; appends "plugin mode scale round host% audio% xvfb% Mpx/s" to the results.
measure() {
    local plugin="$1" mode="$2" scale="$3" round="$4"
    local out="$work/$plugin-$mode-$scale-$round.txt"
    local args=(--plugin "${!plugin}" --scale "$scale" --seconds "$seconds" --warmup "$warmup"
                --watch-pid "$TINDREL_XVFB_PID" --snapshot "$work/$plugin-$mode-$scale.png" --threads)
    [ "$plugin" = tindrel ] && args+=(--preset "$preset")
    # The demo kit's kick is on note 36 and its snare on 37.
    [ "$mode" = play ] && args+=(--play --notes 36,37 --note-every 0.4)
    if ! "${pin[@]}" "$tool" "${args[@]}" >"$out" 2>&1; then
        echo "run failed: $plugin $mode $scale (round $round):" >&2
        cat "$out" >&2
        exit 1
    fi
    awk -v p="$plugin" -v m="$mode" -v s="$scale" -v r="$round" '
        /^host process:/ { host = $3 }
        /^audio thread:/ { audio = $3 }
        /^Xvfb / { xvfb = $4 }
        /^painted:/ { painted = $4 }
        END { print p, m, s, r, host, audio, xvfb, painted }' "$out" >>"$work/results.txt"
    tail -n 1 "$work/results.txt"
}

for round in $(seq 1 "$rounds"); do
    order=(baseline tindrel)
    [ $((round % 2)) -eq 0 ] && order=(tindrel baseline)
    for mode in rest play; do
        for scale in 1 2; do
            for plugin in "${order[@]}"; do
                measure "$plugin" "$mode" "$scale" "$round"
            done
        done
    done
done

echo
echo "Percent of one core over $seconds s: the host process, each round and the mean; Tindrel minus the"
echo "baseline of the same round, and the median of those differences: on a virtual machine a round now"
echo "and then runs both the host and Xvfb several times slower, which moves the mean but not the"
echo "median. Xvfb's CPU over the same intervals and the area the editor painted per second are means."
awk -v rounds="$rounds" '
    {
        key = $2 " " $3
        host[$1, key, $4] = $5; mean[$1, key] += $5 / rounds
        xvfb[$1, key] += $7 / rounds; painted[$1, key] += $8 / rounds
        if (!(key in seen)) { seen[key] = 1; keys[++n] = key }
    }
    function row(p, key,    r, s) {
        s = ""
        for (r = 1; r <= rounds; ++r)
            s = s sprintf("%5.1f ", p == "diff" ? host["tindrel", key, r] - host["baseline", key, r] : host[p, key, r])
        return s sprintf("=%5.1f", p == "diff" ? mean["tindrel", key] - mean["baseline", key] : mean[p, key])
    }
    function median(key,    r, j, d, v, t) {
        for (r = 1; r <= rounds; ++r) {
            v = host["tindrel", key, r] - host["baseline", key, r]
            for (j = r; j > 1 && d[j - 1] > v; --j)
                d[j] = d[j - 1]
            d[j] = v
        }
        return rounds % 2 ? d[(rounds + 1) / 2] : (d[rounds / 2] + d[rounds / 2 + 1]) / 2
    }
    END {
        width = 6 * rounds + 6
        printf "%-13s  %-*s  %-*s  %-*s  %-6s  %-13s  %s\n", "", width, "baseline", width, "Tindrel", width, "Tindrel-baseline",
               "median", "Xvfb b / T", "Mpx/s b / T"
        for (i = 1; i <= n; ++i) {
            split(keys[i], k, " ")
            label = (k[1] == "rest" ? "at rest " : "playing ") (k[2] == 1 ? "100%" : "200%")
            printf "%-13s  %-*s  %-*s  %-*s  %6.1f  %5.1f / %-5.1f  %5.2f / %.2f\n", label, width, row("baseline", keys[i]),
                   width, row("tindrel", keys[i]), width, row("diff", keys[i]), median(keys[i]),
                   xvfb["baseline", keys[i]], xvfb["tindrel", keys[i]], painted["baseline", keys[i]], painted["tindrel", keys[i]]
        }
    }' "$work/results.txt"
echo
echo "every run's output and the last round's snapshots: $work"
