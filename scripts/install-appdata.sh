#!/usr/bin/env bash
# Installs the built asset archive and its licence texts into the data root, where the editor looks
# for them: ${XDG_DATA_HOME:-~/.local/share}/Vastrumel/Tindrel/appdata.
#   scripts/install-appdata.sh [build folder]   (default: build)
set -euo pipefail
build="${1:-build}"
source_dir="$build/appdata"
if [ ! -f "$source_dir/Assets.vqa" ]; then
    echo "No $source_dir/Assets.vqa: build the tindrel_assets target first" >&2
    exit 1
fi
target="${XDG_DATA_HOME:-$HOME/.local/share}/Vastrumel/Tindrel/appdata"
mkdir -p "$target"
cp "$source_dir"/Assets.vqa "$source_dir"/*-LICENSE.txt "$target"/
echo "Installed the asset archive into $target"
