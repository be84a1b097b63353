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

# What is being replaced is never removed before its replacement is in place. $staging: a new
# folder being made whole beside its place. $temporary: a new binary being written beside its
# place. $retired: a folder holding the installed one, at "$retired/old", while the new one is
# moved to $retired_from. On any exit, a stop included, a retired folder whose place is still
# empty is put back, and only then is anything removed.
staging=""
temporary=""
retired=""
retired_from=""
restore_and_clean() {
    if [ -n "$retired" ] && [ -e "$retired/old" ] && [ ! -e "$retired_from" ]; then
        if ! mv -T "$retired/old" "$retired_from"; then
            echo "install-plugin: the previous $retired_from is kept in $retired/old" >&2
            retired=""
        fi
    fi
    rm -rf "$staging" "$temporary" "$retired"
}
trap restore_and_clean EXIT
# A stop runs the same cleanup through the EXIT trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# replace_folder DEST: puts the complete folder $staging at DEST. An installed DEST is moved aside
# first and removed only once $staging has taken its place; if that move fails the script ends
# (errexit) and the trap puts the old one back.
replace_folder() {
    local dest="$1"
    retired_from="$dest"
    if [ -e "$dest" ]; then
        retired="$(mktemp -d "$(dirname "$dest")/.$(basename "$dest").old.XXXXXX")"
        mv -T "$dest" "$retired/old"
    fi
    mv -T "$staging" "$dest"
    staging=""
    rm -rf "$retired"
    retired=""
}

# install_binary FROM DEST [FINAL]: a copy of FROM without its debug information at DEST, which
# replaces an older one only once it is complete (a host that has the old one loaded keeps it
# whole); if the script ends first, the trap removes the part written. The debug information goes
# to $debug_root at FINAL (DEST unless given), the path the copy will be loaded from, where gdb
# looks for the file the copy's debug link names. That file is written in place: gdb checks it
# against the checksum the debug link records, so a partial one, or one that a stopped install
# wrote for a binary it never put in place, is refused with a warning, never used.
install_binary() {
    local from="$1" dest="$2" final="${3:-$2}"
    local debug="$debug_root$final.debug"
    mkdir -p "$(dirname "$debug")"
    objcopy --only-keep-debug "$from" "$debug"
    temporary="$(mktemp "$(dirname "$dest")/.$(basename "$dest").XXXXXX")"
    objcopy --strip-debug --add-gnu-debuglink="$debug" "$from" "$temporary"
    chmod 755 "$temporary"
    mv -f "$temporary" "$dest"
    temporary=""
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
replace_folder "$bundle"

for binary in Tindrel.so tindrel-decoder; do
    install_binary "$artefacts/VST/$binary" "$HOME/.vst/$binary"
done

mkdir -p "$data_root/User Presets" "$data_root/User Slots" "$data_root/Factory Presets" "$data_root/Factory Slots"
# Content the build generated lands in the data root as it stands in the build folder; factory
# folders are replaced whole, each copied complete beside the installed one first, so a failed
# copy leaves the old one (the asset archive with it); user folders are never touched.
for item in appdata "Factory Presets" "Factory Slots"; do
    if [ -d "$build/$item" ]; then
        staging="$(mktemp -d "$data_root/.$item.XXXXXX")"
        chmod 755 "$staging"
        cp -r "$build/$item/." "$staging/"
        replace_folder "$data_root/$item"
    fi
done
echo "installed: ~/.vst3/Tindrel.vst3, ~/.vst/Tindrel.so and tindrel-decoder, $data_root"
echo "debug information: $debug_root (gdb -iex \"set debug-file-directory /usr/lib/debug:$debug_root\")"
