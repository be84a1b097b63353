#!/usr/bin/env bash
# Installs the built plug-ins into the user's plug-in folders and the data folder (asset archive,
# fonts' licences, factory presets and slots) into $XDG_DATA_HOME/Vastrumel/Tindrel.
#
# Hosts read the plug-ins from disk at every scan and start, so the installed binaries carry no
# debug information (the build's own copies keep theirs, and the host tests read those). Their
# symbol tables stay. The debug information goes to $build/debug, at the path each binary is
# installed to, and each installed binary names its file in a debug link; gdb reads the plug-in's
# stacks with full detail when it is told that folder:
#     gdb -iex "set debug-file-directory /usr/lib/debug:$PWD/build/debug" ...
set -euo pipefail
build="${1:-build}"
artefacts="$build/Tindrel_artefacts/RelWithDebInfo"
debug_root="$(cd "$build" && pwd)/debug"
data_root="${XDG_DATA_HOME:-$HOME/.local/share}/Vastrumel/Tindrel"

staging=""
retired=""
trap 'rm -rf "$staging" "$retired"' EXIT

# install_binary FROM DEST [FINAL]: a copy of FROM without its debug information at DEST, which
# replaces an older one only once it is complete (a host that has the old one loaded keeps it
# whole). The debug information goes to $debug_root at FINAL (DEST unless given), the path the
# copy will be loaded from, where gdb looks for the file the copy's debug link names.
install_binary() {
    local from="$1" dest="$2" final="${3:-$2}"
    local debug="$debug_root$final.debug" temporary
    mkdir -p "$(dirname "$debug")"
    objcopy --only-keep-debug "$from" "$debug"
    temporary="$(mktemp "$(dirname "$dest")/.$(basename "$dest").XXXXXX")"
    if ! objcopy --strip-debug --add-gnu-debuglink="$debug" "$from" "$temporary"; then
        rm -f "$temporary"
        return 1
    fi
    chmod 755 "$temporary"
    mv -f "$temporary" "$dest"
}

mkdir -p "$HOME/.vst3" "$HOME/.vst"

# The VST3 bundle is made whole beside the installed one, then put in its place.
bundle="$HOME/.vst3/Tindrel.vst3"
staging="$(mktemp -d "$HOME/.vst3/.Tindrel.vst3.XXXXXX")"
chmod 755 "$staging"
cp -r "$artefacts/VST3/Tindrel.vst3/." "$staging/"
# The decoder helper runs beside the plug-in's shared object (the VST3 bundle carries its own).
for binary in Tindrel.so tindrel-decoder; do
    install_binary "$artefacts/VST3/Tindrel.vst3/Contents/x86_64-linux/$binary" \
        "$staging/Contents/x86_64-linux/$binary" "$bundle/Contents/x86_64-linux/$binary"
done
if [ -e "$bundle" ]; then
    retired="$(mktemp -d "$HOME/.vst3/.Tindrel.vst3.old.XXXXXX")"
    mv "$bundle" "$retired/"
fi
mv "$staging" "$bundle"
staging=""

for binary in Tindrel.so tindrel-decoder; do
    install_binary "$artefacts/VST/$binary" "$HOME/.vst/$binary"
done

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
echo "debug information: $debug_root (gdb -iex \"set debug-file-directory /usr/lib/debug:$debug_root\")"
