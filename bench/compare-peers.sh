#!/usr/bin/env bash
# Whole-process CPU cost of rendering the same looped demo groove from the same factory takes with
# Tindrel (tindrel_render + the VST3, demo preset), with DrumGizmo's command-line renderer and with
# sfizz's sfizz_render, as nanoseconds per voice-sample. Each program's cost with a silent MIDI
# file of the same length (start-up, kit loading, silent blocks, writing the file) is taken off
# its cost with the groove.
#
#   bench/compare-peers.sh [BUILD=build] [CORE=7] [ROUNDS=5] [SECONDS=600] [RATE=48000]
#
# A minute of groove costs DrumGizmo well under the run-to-run spread of its start-up, hence the
# ten-minute default. Longer buys little: the spread of a run grows with its length on a shared
# machine, and past about ten minutes DrumGizmo's cost per voice-sample grows with the length of
# the groove (at 44.1 kHz, about 2 ns at 600 s, 4.4 at 1200 s, 10 at 3600 s, 27 at 7200 s).
# The takes are at 44.1 kHz: at any other RATE DrumGizmo resamples its output by default, which
# costs it several times its voices' work with or without notes and buries the difference in
# noise; DRUMGIZMO_FLAGS=-r (takes played unresampled, fewer voice-samples than the plug-in's count
# by RATE/44100) or RATE=44100 (nobody resamples) give steadier figures.
#
# Voice-samples are the plug-in's count: every note's take at its length in output samples, an
# open hat cut short by the hat that chokes it. sfizz plays the same takes on the same notes with
# the same choice of take (kit.sfz, written with the DrumGizmo kit) at the output rate with linear
# interpolation, as the plug-in does, so its count is the plug-in's but for a new open hat cutting
# an open hat in 30 ms rather than 50, which the demo groove never does. DrumGizmo picks takes at
# random near the note's power, so its count differs from run to run by the lengths of the takes
# it happens to pick.
#
# Needs: a built tree (targets Tindrel_VST3 tindrel_render tindrel_make_factory
# tindrel_factory_content), drumgizmo 0.9.20 on PATH (Debian package drumgizmo), perf, taskset,
# python3. sfizz_render is used when on PATH or named by SFIZZ_RENDER=/path, and left out
# otherwise. Installs and builds nothing; works in a temporary folder (kept, with one groove render
# a program to listen to: its path is printed). DRUMGIZMO_FLAGS adds options to DrumGizmo (e.g. -r
# to turn its resampling off).
set -euo pipefail
build="$(realpath "${1:-build}")"
core="${2:-7}"
rounds="${3:-5}"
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
programs=(tindrel drumgizmo)
sfizz="${SFIZZ_RENDER:-$(command -v sfizz_render || true)}"
if [ -n "$sfizz" ] && [ -x "$sfizz" ]; then
    programs+=(sfizz)
else
    echo "sfizz left out: no sfizz_render on PATH and SFIZZ_RENDER names no executable"
fi

work="$(mktemp -d /tmp/tindrel-vs-peers-XXXXXX)"
echo "working in $work"

# The takes as WAV files, and a DrumGizmo kit and an SFZ beside them.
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
# own: DrumGizmo stops at the end of a file once nothing rings, and sfizz_render once its output
# is silent, so every program renders about as many frames with either file (sfizz rings out the
# groove's last notes, up to the length of the longest take past its end).
python3 "$kit_py" midi "$root/resources/demo/groove.mid" "$work/silent.mid" "$((seconds + tail_s))" --empty
frames=$(python3 -c "import math; print(math.ceil(($seconds + $tail_s) * $rate))")

# Sets `cmd` to the command that renders MIDI to OUT (a prefix: DrumGizmo writes a file a channel)
# with PROGRAM, and `out` to the file to listen to.
command_for() {  # PROGRAM MIDI OUT
    case "$1" in
    tindrel)
        local tail="$tail_s"
        [ "$(basename "$2")" = silent.mid ] && tail=0
        cmd=("$render" --plugin "$vst3" --midi "$2" --out "$3.wav" --preset "$preset" --rate "$rate" --tail "$tail")
        out="$3.wav" ;;
    drumgizmo)
        # shellcheck disable=SC2206
        cmd=(drumgizmo ${DRUMGIZMO_FLAGS:-} -i midifile -I "file=$2,midimap=$work/kit/midimap.xml"
             -o wavfile -O "file=$3,srate=$rate" -e "$frames" "$work/kit/drumkit.xml")
        out="${3}L-0.wav" ;;
    sfizz)
        # Linear interpolation, the plug-in's block size and voice count.
        cmd=("$sfizz" --sfz "$work/kit/kit.sfz" --midi "$2" --wav "$3.wav" --samplerate "$rate"
             --quality 1 --blocksize 512 --polyphony 32)
        out="$3.wav" ;;
    esac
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

# Round k runs every program with the groove and with the silent file, the programs' order turned
# by one and groove and silent swapped each round, so that drift in the machine's load touches
# every program and both files alike.
declare -A runs_of
n=${#programs[@]}
for k in $(seq 0 $((rounds - 1))); do
    files=(groove silent)
    [ $((k % 2)) = 1 ] && files=(silent groove)
    for j in $(seq 0 $((n - 1))); do
        program=${programs[$(((j + k) % n))]}
        for midi in "${files[@]}"; do
            t=$(cpu "$program" "$work/$midi.mid")
            runs_of[$program-$midi]+="$t "
            echo "  round $((k + 1)) $program $midi: $t s CPU"
            # An hour's render is gigabytes, which left in the page cache slow the runs after it.
            rm -f "$work/$program-$midi"*.wav
        done
    done
done

echo "threads (one groove run each, unpinned), and listening to its first 30 s:"
for program in "${programs[@]}"; do
    command_for "$program" "$work/groove.mid" "$work/threads-$program"
    echo "  $program: $(python3 "$kit_py" threads "${cmd[@]}")"
    echo "  $program: $(python3 "$kit_py" listen "$out" "$work/groove.mid" 30)"
done

args=()
for program in "${programs[@]}"; do
    args+=("$program" "${runs_of[$program-groove]}" "${runs_of[$program-silent]}")
done
python3 - "$voice_samples" "${args[@]}" <<'EOF'
import statistics
import sys
n = float(sys.argv[1])
rest = sys.argv[2:]
# A round's rendering cost is its groove run less its silent run, which ran beside it under much
# the same load.
ns = {}
for name, groove, silent in zip(rest[0::3], rest[1::3], rest[2::3]):
    g, s = [float(x) for x in groove.split()], [float(x) for x in silent.split()]
    ns[name] = [(a - b) * 1e9 / n for a, b in zip(g, s)]
    print(f"{name}: CPU s groove median {statistics.median(g):.3f} (spread {max(g) - min(g):.3f}), "
          f"silent median {statistics.median(s):.3f} (spread {max(s) - min(s):.3f})")


def line(label, values):
    low, middle, high = min(values), statistics.median(values), max(values)
    print(f"  {label:<20} min {low:7.3f}  median {middle:7.3f}  max {high:7.3f}")


print(f"ns per voice-sample over {len(ns['tindrel'])} rounds:")
for name, values in ns.items():
    line(name, values)
print("ratio, round by round:")
for name, values in ns.items():
    if name != "tindrel":
        line(f"tindrel/{name}", [t / p for t, p in zip(ns["tindrel"], values)])
EOF
