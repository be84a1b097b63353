#!/usr/bin/env bash
# Installs the built plug-ins into the user's plug-in folders and the data folder (asset archive,
# fonts' licences, factory presets and slots) into $XDG_DATA_HOME/Vastrumel/Tindrel.
set -euo pipefail
build="${1:-build}"
artefacts="$build/Tindrel_artefacts/RelWithDebInfo"
data_root="${XDG_DATA_HOME:-$HOME/.local/share}/Vastrumel/Tindrel"

mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Tindrel.vst3"
cp -r "$artefacts/VST3/Tindrel.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Tindrel.so" "$HOME/.vst/Tindrel.so"
# The decoder helper runs beside the plug-in's shared object (the VST3 bundle carries its own).
cp "$artefacts/VST/tindrel-decoder" "$HOME/.vst/tindrel-decoder"

mkdir -p "$data_root/User Presets" "$data_root/User Slots" "$data_root/Factory Presets" "$data_root/Factory Slots"
# Content the build generated lands in the data root as it stands in the build folder; factory
# folders are replaced whole, user folders are never touched.
for item in appdata "Factory Presets" "Factory Slots"; do
    if [ -d "$build/$item" ]; then
        rm -rf "${data_root:?}/$item"
        cp -r "$build/$item" "$data_root/$item"
    fi
done
echo "installed: ~/.vst3/Tindrel.vst3, ~/.vst/Tindrel.so and tindrel-decoder, $data_root"
