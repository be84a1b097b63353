#!/usr/bin/env bash
# Fresh Debian 12 machine to a playing plug-in: installs the packages, builds, installs the VST3
# and VST2 plug-ins and the data folder, and renders the demo groove to demo.wav.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"
source "$here/env.sh"
cd "$TINDREL_ROOT"

tindrel_configure build
ninja -C build -j "$TINDREL_JOBS"
bash "$here/install-plugin.sh" build

data_root="${XDG_DATA_HOME:-$HOME/.local/share}/Vastrumel/Tindrel"
preset="$data_root/Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset"
args=(--plugin "$HOME/.vst3/Tindrel.vst3" --midi resources/demo/groove.mid --out demo.wav)
if [ -f "$preset" ]; then
    args+=(--preset "$preset")
else
    echo "note: no demo preset installed yet; the render is silent until slots hold samples"
fi
./build/tools/render/tindrel_render "${args[@]}"
echo "demo rendered to $TINDREL_ROOT/demo.wav"
