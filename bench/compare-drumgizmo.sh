#!/usr/bin/env bash
# Whole-process CPU cost of rendering the same looped demo groove from the same factory takes with
# Tindrel (tindrel_render + the VST3, demo preset) and with DrumGizmo's command-line renderer, as
# nanoseconds per voice-sample. Each program's cost with a silent MIDI file of the same length
# (start-up, kit loading, silent blocks, writing the file) is taken off its cost with the groove.
#
#   bench/compare-drumgizmo.sh [BUILD=build] [CORE=7] [RUNS=5] [SECONDS=600] [RATE=48000]
#
# A minute of groove costs DrumGizmo well under the run-to-run spread of its start-up, hence the
# ten-minute default. The takes are at 44.1 kHz: at any other RATE DrumGizmo resamples its output
# by default, which costs it several times its voices' work with or without notes and buries the
# difference in noise; DRUMGIZMO_FLAGS=-r (takes played unresampled, fewer voice-samples than the
# plug-in's count by RATE/44100) or RATE=44100 (nobody resamples) give steadier figures.
#
# Needs: a built tree (targets Tindrel_VST3 tindrel_render tindrel_make_factory
# tindrel_factory_content), drumgizmo 0.9.20 on PATH (Debian package drumgizmo), perf, taskset,
# python3. Installs nothing; works in a temporary folder (kept, with the last renders to listen
# to: its path is printed). DRUMGIZMO_FLAGS adds options to DrumGizmo (e.g. -r to turn its resampling off).
set -euo pipefail
build="$(realpath "${1:-build}")"
core="${2:-7}"
runs="${3:-5}"
seconds="${4:-600}"
rate="${5:-48000}"
tail_s=2
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
kit_py="$here/drumgizmo_kit.py"

vst3="$build/Tindrel_artefacts/RelWithDebInfo/VST3/Tindrel.vst3"
render="$build/tools/render/tindrel_render"
factory="$build/tools/factory/tindrel_make_factory"
preset="$build/Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset"
for f in "$vst3" "$render" "$factory" "$preset"; do
    [ -e "$f" ] || { echo "missing $f (build the targets named at the top of $0)" >&2; exit 1; }
done
for tool in drumgizmo perf taskset python3; do
    command -v "$tool" >/dev/null || { echo "$tool not on PATH" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tindrel-vs-drumgizmo-XXXXXX)"
echo "working in $work"

# The takes as WAV files, and a DrumGizmo kit beside them.
"$factory" --waves "$work/kit" >/dev/null
python3 "$kit_py" kit "$work/kit"

# The plug-in finds the preset's factory slot files under its data root.
export XDG_DATA_HOME="$work/data"
data_root="$XDG_DATA_HOME/Vastrumel/Tindrel"
mkdir -p "$data_root"
for item in appdata "Factory Presets" "Factory Slots"; do
    [ -d "$build/$item" ] && cp -r "$build/$item" "$data_root/$item"
done

python3 "$kit_py" midi "$root/resources/demo/groove.mid" "$work/groove.mid" "$seconds"
# The silent file lasts as long as the groove plus its tail and is rendered without a tail of its
# own: DrumGizmo stops at the end of a file once nothing rings, so both programs render as many
# frames with either file.
python3 "$kit_py" midi "$root/resources/demo/groove.mid" "$work/silent.mid" "$((seconds + tail_s))" --empty
frames=$(python3 -c "import math; print(math.ceil(($seconds + $tail_s) * $rate))")

# Sets `cmd` to the command that renders MIDI to OUT with PROGRAM (tindrel or drumgizmo).
command_for() {  # PROGRAM MIDI OUT
    if [ "$1" = tindrel ]; then
        local tail="$tail_s"
        [ "$(basename "$2")" = silent.mid ] && tail=0
        cmd=("$render" --plugin "$vst3" --midi "$2" --out "$3.wav" --preset "$preset" --rate "$rate" --tail "$tail")
    else
        # shellcheck disable=SC2206
        cmd=(drumgizmo ${DRUMGIZMO_FLAGS:-} -i midifile -I "file=$2,midimap=$work/kit/midimap.xml"
             -o wavfile -O "file=$3,srate=$rate" -e "$frames" "$work/kit/drumkit.xml")
    fi
}

# CPU seconds (user + sys, all threads) of one pinned run, from perf's task-clock: GNU time's
# 10 ms steps are too coarse for the difference between a groove and a silent run.
cpu() {  # PROGRAM MIDI
    command_for "$1" "$2" "$work/$1-$(basename "$2" .mid)"
    perf stat -x, -e task-clock -o "$work/perf.txt" taskset -c "$core" "${cmd[@]}" >/dev/null 2>&1
    awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1000 }' "$work/perf.txt"
}

read -r notes voice_samples < <(python3 "$kit_py" count "$work/kit" "$work/groove.mid" "$rate")
echo "groove: $notes notes, $voice_samples voice-samples at $rate Hz, $frames frames rendered"

# Groove and silent runs alternate, so that drift in the machine's load touches both alike.
declare -A runs_of
for i in $(seq "$runs"); do
    for program in tindrel drumgizmo; do
        for midi in groove silent; do
            t=$(cpu "$program" "$work/$midi.mid")
            runs_of[$program-$midi]+="$t "
            echo "  $program $midi run $i: $t s CPU"
        done
    done
done
echo "threads (one groove run each, unpinned):"
for program in tindrel drumgizmo; do
    command_for "$program" "$work/groove.mid" "$work/threads-$program"
    echo "  $program: $(python3 "$kit_py" threads "${cmd[@]}")"
done

python3 - "$voice_samples" "${runs_of[tindrel-groove]}" "${runs_of[tindrel-silent]}" \
    "${runs_of[drumgizmo-groove]}" "${runs_of[drumgizmo-silent]}" <<'EOF'
import statistics
import sys
n = float(sys.argv[1])
tg, ts, dg, ds = ([float(x) for x in arg.split()] for arg in sys.argv[2:])
print(f"median CPU s (task-clock): tindrel groove {statistics.median(tg):.3f} silent {statistics.median(ts):.3f}; "
      f"drumgizmo groove {statistics.median(dg):.3f} silent {statistics.median(ds):.3f}")
# Each groove run less the silent run beside it, then the median: the load on a shared machine
# drifts, and neighbouring runs see much the same load.
t = statistics.median(g - s for g, s in zip(tg, ts))
d = statistics.median(g - s for g, s in zip(dg, ds))
print(f"rendering CPU s (median of groove less silent): tindrel {t:.3f}, drumgizmo {d:.3f}")
print(f"ns per voice-sample: tindrel {t * 1e9 / n:.2f}, drumgizmo {d * 1e9 / n:.2f}, ratio tindrel/drumgizmo {t / d:.2f}")
EOF
