#!/usr/bin/env bash
# Replays one fuzz target's seeds and findings through its replay build:
#   fuzz-replay.sh REPLAY_BINARY EXTENSION REGRESSIONS_DIR [MORE_INPUT_DIRS...]
# The target writes its seeds afresh into a scratch folder; the findings are the files of
# REGRESSIONS_DIR with the target's extension. Fails when the target fails on any of them, or
# when there is nothing to replay.
set -euo pipefail
binary="$1" extension="$2" regressions="$3"
shift 3

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$binary" -write_seeds="$scratch/seeds"
seeds=("$scratch/seeds"/*)
if [ ! -e "${seeds[0]}" ]; then
    echo "fuzz-replay: $(basename "$binary") wrote no seeds" >&2
    exit 1
fi

findings=()
while IFS= read -r -d '' f; do findings+=("$f"); done \
    < <(find "$regressions" -maxdepth 1 -type f -name "*.$extension" -print0 | sort -z)
echo "fuzz-replay: $(basename "$binary"): ${#seeds[@]} seeds, ${#findings[@]} findings, $# more folders"
"$binary" "$scratch/seeds" "${findings[@]}" "$@"
