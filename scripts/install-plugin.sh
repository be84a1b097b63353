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

# What is being replaced is never removed before its replacement is in place. Every new copy is
# made beside its place under a hidden name, and every hidden name is recorded before anything is
# made under it, so the cleanup, which runs on every exit, knows all of them whenever a failure or
# a stop comes. It first puts back what a step took away and had not yet replaced, then removes
# the hidden copies.
#   $made: the new copies (those moved into place are no longer there to remove).
#   $retired: the installed folder, moved aside while its new copy is moved to $retired_from.
#   $swap_new, $swap_places, $swap_kept: the VST2 plug-in and its decoder helper: their new copies,
#   their places and the installed ones kept under a second name (empty where none was installed).
#   $swapping is set while the new copies are moved in.
made=()
retired=""
retired_from=""
swap_new=()
swap_places=()
swap_kept=()
swapping=""

# The cleanup runs with stops ignored, by the commands it starts as well, and a closed terminal or
# pipe too: a further stop would end it part-way, with an old one left hidden or a partial copy
# left behind. It runs in /bin/sh (dash), which this shell becomes: bash, each time it waits for a
# command, puts in its own SIGINT handler for a moment even while SIGINT is ignored, and a Ctrl-C
# that comes in that moment leaves it spinning for ever.
# Arguments: the exit status, $retired, $retired_from, $swapping, the new copy, place and kept one
# of the VST2 plug-in and then of its helper, and the new copies to remove.
# shellcheck disable=SC2016 # expanded by /bin/sh
cleanup='
status=$1 retired=$2 retired_from=$3 swapping=$4
shift 4
if [ -n "$retired" ] && [ -e "$retired" ] && [ ! -e "$retired_from" ]; then
    if ! mv -T "$retired" "$retired_from"; then
        echo "install-plugin: the previous $retired_from is kept in $retired" >&2
        retired=""
    fi
fi
# A VST2 swap cut in two is undone, so that the plug-in never runs with a helper from another
# install: a place whose new copy has gone in gets its installed one back, or none.
for binary in plug-in helper; do
    new=$1 place=$2 kept=$3
    shift 3
    if [ -n "$swapping" ] && [ ! -e "$new" ]; then
        if [ -z "$kept" ]; then
            rm -f "$place"
        elif ! mv -f "$kept" "$place"; then
            echo "install-plugin: the previous $place is kept in $kept" >&2
            continue
        fi
    fi
    rm -f "$kept"
done
rm -rf "$@" "$retired"
exit "$status"
'
restore_and_clean() {
    trap '' HUP INT TERM PIPE
    exec /bin/sh -c "$cleanup" install-plugin "$1" "$retired" "$retired_from" "$swapping" \
        "${swap_new[0]:-}" "${swap_places[0]:-}" "${swap_kept[0]:-}" \
        "${swap_new[1]:-}" "${swap_places[1]:-}" "${swap_kept[1]:-}" "${made[@]}"
}
trap 'restore_and_clean "$?"' EXIT
# A stop runs the same cleanup through the EXIT trap, ignoring further stops from its first step
# on: one that came before the cleanup had begun would end the script without it.
stopped() {
    trap '' HUP INT TERM PIPE
    exit "$1"
}
trap 'stopped 129' HUP
trap 'stopped 130' INT
trap 'stopped 143' TERM

# hidden_beside PLACE KIND: sets $hidden to a free hidden name beside PLACE, telling what it
# holds (KIND: new or old) and which install made it. Nothing is made under it yet.
hidden_beside() {
    hidden="${1%/*}/.${1##*/}.$2.$$"
    while [ -e "$hidden" ] || [ -L "$hidden" ]; do
        hidden="${1%/*}/.${1##*/}.$2.$$.$RANDOM"
    done
}

# copy_beside FOLDER PLACE: a complete copy of FOLDER, under a new hidden name beside PLACE
# ($hidden).
copy_beside() {
    hidden_beside "$2" new
    made+=("$hidden")
    cp -rT "$1" "$hidden"
}

# replace_folder NEW DEST: puts the complete folder NEW at DEST. An installed DEST is moved aside
# first and removed only once NEW has taken its place; if that move fails the script ends
# (errexit) and the cleanup puts the old one back.
replace_folder() {
    local new="$1" dest="$2"
    retired_from="$dest"
    if [ -e "$dest" ]; then
        hidden_beside "$dest" old
        retired="$hidden"
        mv -T "$dest" "$retired"
    fi
    mv -T "$new" "$dest"
    rm -rf "$retired"
    retired=""
}

# stripped_copy FROM TO FINAL: a copy of FROM without its debug information at TO, to be loaded from
# FINAL once it is complete there (a host that has the old one loaded keeps it whole). The debug
# information goes to $debug_root at FINAL, where gdb looks for the file the copy's debug link
# names. That file is written in place: gdb checks it against the checksum the debug link records,
# so a partial one, or one that a stopped install wrote for a binary it never put in place, is
# refused with a warning, never used.
stripped_copy() {
    local from="$1" to="$2" final="$3"
    local debug="$debug_root$final.debug"
    [ -d "${debug%/*}" ] || mkdir -p "${debug%/*}"
    objcopy --only-keep-debug "$from" "$debug"
    objcopy --strip-debug --add-gnu-debuglink="$debug" "$from" "$to"
    chmod 755 "$to"
}

mkdir -p "$HOME/.vst3" "$HOME/.vst"

# The VST3 bundle is made whole beside the installed one, then put in its place.
bundle="$HOME/.vst3/Tindrel.vst3"
copy_beside "$artefacts/VST3/Tindrel.vst3" "$bundle"
staging="$hidden"
# The decoder helper runs beside the plug-in's shared object (the VST3 bundle carries its own).
for binary in Tindrel.so tindrel-decoder; do
    stripped_copy "$artefacts/VST3/Tindrel.vst3/Contents/x86_64-linux/$binary" \
        "$staging/Contents/x86_64-linux/$binary" "$bundle/Contents/x86_64-linux/$binary"
done
replace_folder "$staging" "$bundle"

# The VST2 plug-in and its decoder helper are replaced together: both new copies are written
# first, the installed ones are kept for the cleanup under a second name (a hard link, or a copy
# where the file system has none), then the new copies are moved in one right after the other.
for binary in Tindrel.so tindrel-decoder; do
    hidden_beside "$HOME/.vst/$binary" new
    made+=("$hidden")
    swap_new+=("$hidden")
    swap_places+=("$HOME/.vst/$binary")
    stripped_copy "$artefacts/VST/$binary" "$hidden" "$HOME/.vst/$binary"
done
for place in "${swap_places[@]}"; do
    hidden=""
    [ ! -e "$place" ] || hidden_beside "$place" old
    swap_kept+=("$hidden")
    [ -z "$hidden" ] || ln "$place" "$hidden" 2>/dev/null || cp -p "$place" "$hidden"
done
swapping=1
mv -f "${swap_new[0]}" "${swap_places[0]}"
mv -f "${swap_new[1]}" "${swap_places[1]}"
swapping=""
rm -f "${swap_kept[@]}"

mkdir -p "$data_root/User Presets" "$data_root/User Slots" "$data_root/Factory Presets" "$data_root/Factory Slots"
# Content the build generated lands in the data root as it stands in the build folder; factory
# folders are replaced whole, each copied complete beside the installed one first, so a failed
# copy leaves the old one (the asset archive with it); user folders are never touched.
for item in appdata "Factory Presets" "Factory Slots"; do
    if [ -d "$build/$item" ]; then
        copy_beside "$build/$item" "$data_root/$item"
        replace_folder "$hidden" "$data_root/$item"
    fi
done
echo "installed: ~/.vst3/Tindrel.vst3, ~/.vst/Tindrel.so and tindrel-decoder, $data_root"
echo "debug information: $debug_root (gdb -iex \"set debug-file-directory /usr/lib/debug:$debug_root\")"
