#!/usr/bin/env bash
# The install script never leaves the user without the plug-in or its data: a move or a copy that
# fails, or a stop between the two moves of a swap or while a binary is written, keeps what was
# installed before, byte for byte and loadable, and leaves nothing of the attempt behind.
#
# Runs the script on a fake build folder (tiny shared objects made here, so no plug-in build is
# needed) with HOME and XDG_DATA_HOME in a temporary folder. Failures and stops come from
# stand-ins for mv, cp and objcopy put first on PATH.
#
# Usage: install-plugin-test.sh PATH/TO/install-plugin.sh
set -euo pipefail
script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_DATA_HOME"
data="$XDG_DATA_HOME/Vastrumel/Tindrel"
bundle="$HOME/.vst3/Tindrel.vst3"
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# make_build VERSION: a build folder whose every installed file tells VERSION.
make_build() {
    local v="$1" b="$work/build-$1"
    local artefacts="$b/Tindrel_artefacts/RelWithDebInfo"
    local vst3="$artefacts/VST3/Tindrel.vst3/Contents"
    mkdir -p "$vst3/x86_64-linux" "$vst3/Resources" "$artefacts/VST" "$b/appdata" \
        "$b/Factory Presets/Kits" "$b/Factory Slots"
    echo "int tindrel_version (void) { return $v; }" | cc -shared -fPIC -g -x c -o "$vst3/x86_64-linux/Tindrel.so" -
    echo "int main (void) { return $v; }" | cc -g -x c -o "$vst3/x86_64-linux/tindrel-decoder" -
    cp "$vst3/x86_64-linux/Tindrel.so" "$vst3/x86_64-linux/tindrel-decoder" "$artefacts/VST/"
    echo "version $v" > "$vst3/Resources/moduleinfo.json"
    echo "archive $v" > "$b/appdata/Assets.vqa"
    echo "preset $v" > "$b/Factory Presets/Kits/Rock.preset"
    echo "slot $v" > "$b/Factory Slots/Kick.slot"
}

# The stand-ins: the first mv whose destination is $FAIL_AT, or the first cp or objcopy with an
# argument that starts with $FAIL_AT, fails (a cp or an objcopy after writing, as a disk that
# fills up does); with FAIL_HOW set to TERM, INT or HUP it is stopped by that signal, sent to the
# script's whole process group as a terminal sends Ctrl-C or its hang-up. Every other call, and
# every call once one has failed, is the real command.
shims="$work/shims"
mkdir -p "$shims"
cat > "$shims/mv" <<'SHIM'
#!/usr/bin/env bash
command="${0##*/}"; real="REAL_${command^^}"; real="${!real}"
if [ -n "${FAIL_AT:-}" ] && [ "$command" = "${FAIL_COMMAND:-}" ] && [ ! -e "$FAIL_MARK" ]; then
    hit=""
    if [ "$FAIL_COMMAND" = mv ]; then
        [ "${!#}" = "$FAIL_AT" ] && hit=1
    else
        for arg in "$@"; do [[ "$arg" == "$FAIL_AT"* ]] && hit=1; done
    fi
    if [ -n "$hit" ]; then
        touch "$FAIL_MARK"
        [ "$FAIL_COMMAND" != mv ] && "$real" "$@"
        [ "${FAIL_HOW:-fail}" != fail ] && kill -"$FAIL_HOW" 0
        exit 1
    fi
fi
exec "$real" "$@"
SHIM
chmod 755 "$shims/mv"
cp "$shims/mv" "$shims/cp"
cp "$shims/mv" "$shims/objcopy"
REAL_MV="$(command -v mv)"
REAL_CP="$(command -v cp)"
REAL_OBJCOPY="$(command -v objcopy)"
export REAL_MV REAL_CP REAL_OBJCOPY

# install VERSION [COMMAND AT [HOW]]: runs the script on that build, in a process group of its
# own, with one fault if given; sets $status to its exit status.
install() {
    local v="$1"
    [ -d "$work/build-$v" ] || make_build "$v"
    rm -f "$work/failed-once"
    status=0
    FAIL_COMMAND="${2:-}" FAIL_AT="${3:-}" FAIL_HOW="${4:-}" FAIL_MARK="$work/failed-once" \
        PATH="$shims:$PATH" setsid --wait bash "$script" "$work/build-$v" > "$work/log" 2>&1 || status=$?
    if [ -n "${2:-}" ] && [ ! -e "$work/failed-once" ]; then
        fail "the fault ($2 at $3) was never met"
    fi
    if [ "${4:-fail}" != fail ] && [ "$status" != $((128 + $(kill -l "$4"))) ]; then
        fail "the stop (SIG$4 at $3) did not end the script: it ends with $status"
    fi
}

# A listing of a folder: every entry's type, mode, size and checksum.
listing() {
    [ -d "$1" ] || { echo "(missing)"; return; }
    (cd "$1" && find . -printf '%y %m %s %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

snapshot() { listing "$1" > "$work/snapshot.$(echo "$1" | sha256sum | cut -c1-16)"; }

unchanged() {
    if ! listing "$1" | cmp -s - "$work/snapshot.$(echo "$1" | sha256sum | cut -c1-16)"; then
        fail "$2: $1 is not as it was"
    fi
}

holds() {
    if [ "$(cat "$1" 2>/dev/null)" != "$2" ]; then
        fail "$3: $1 holds '$(cat "$1" 2>/dev/null || echo '(missing)')', not '$2'"
    fi
}

# An installed shared object loads, as a host loads it, and answers with its version; an
# installed decoder helper runs and ends with its version.
cat > "$work/load.c" <<'LOADER'
#include <dlfcn.h>
#include <stdio.h>
int main (int argc, char** argv)
{
    void* library = argc > 1 ? dlopen (argv[1], RTLD_NOW | RTLD_LOCAL) : NULL;
    int (*version) (void) = library != NULL ? (int (*) (void)) dlsym (library, "tindrel_version") : NULL;
    if (version == NULL)
        return 1;
    printf ("%d\n", version());
    return 0;
}
LOADER
cc -o "$work/load" "$work/load.c" -ldl
answers() {
    local got=0
    case "$1" in
        *.so) got="$("$work/load" "$1" || echo "no load")" ;;
        *) "$1" || got=$? ;;
    esac
    [ "$got" = "$2" ] || fail "$3: $1 answers '$got', not $2"
}
loads() { answers "$bundle/Contents/x86_64-linux/Tindrel.so" "$@"; }

# Nothing but the installed items is left in the folders an install works in.
tidy() {
    local left
    left="$(find "$HOME/.vst3" "$HOME/.vst" "$data" -mindepth 1 -maxdepth 1 -name '.*')"
    [ -z "$left" ] || fail "$1: left behind: $left"
}

install 1
[ "$status" = 0 ] || { cat "$work/log" >&2; fail "a first install ends with $status"; }
loads 1 "a first install"
holds "$data/appdata/Assets.vqa" "archive 1" "a first install"
for folder in "$bundle" "$data/appdata" "$data/Factory Presets" "$data/Factory Slots"; do
    snapshot "$folder"
done

# The bundle's move into place fails, or the script is stopped right there or while it writes a
# binary into the new bundle: the old bundle is put back, and nothing after it is touched.
for fault in "mv|$bundle|fail" "mv|$bundle|TERM" "objcopy|$HOME/.vst3/.Tindrel.vst3.|INT"; do
    IFS='|' read -r command at how <<< "$fault"
    if [ "$how" = fail ]; then
        case="the new bundle's $command fails"
    else
        case="the script is stopped by SIG$how in the new bundle's $command"
    fi
    install 2 "$command" "$at" "$how"
    [ "$status" != 0 ] || fail "$case, and the script says it succeeded"
    unchanged "$bundle" "$case"
    loads 1 "$case"
    unchanged "$data/appdata" "$case"
    tidy "$case"
done

# The script is stopped while it writes a VST2 binary, or that binary's move into place fails:
# that binary and the one after it are as they were and run, the one before it is the new one,
# and no partial copy is left in ~/.vst. No case gets past the decoder, so each starts with the
# old decoder beside the plug-in the case before it left.
vst2=(Tindrel.so tindrel-decoder)
for i in 0 1; do
    for how in TERM INT HUP fail; do
        rm -rf "$work/vst-before"
        cp -a "$HOME/.vst" "$work/vst-before"
        binary="${vst2[i]}"
        if [ "$how" = fail ]; then
            case="the VST2 $binary fails to move into place"
            install 2 mv "$HOME/.vst/$binary"
        else
            case="the script is stopped by SIG$how while it writes the VST2 $binary"
            install 2 objcopy "$HOME/.vst/.$binary." "$how"
        fi
        [ "$status" != 0 ] || fail "$case, and the script says it succeeded"
        for j in 0 1; do
            if [ "$j" -ge "$i" ] && ! cmp -s "$HOME/.vst/${vst2[j]}" "$work/vst-before/${vst2[j]}"; then
                fail "$case: ~/.vst/${vst2[j]} is not as it was"
            fi
        done
        answers "$HOME/.vst/Tindrel.so" $((i == 0 ? 1 : 2)) "$case"
        answers "$HOME/.vst/tindrel-decoder" 1 "$case"
        tidy "$case"
    done
done

# The same for a factory folder: a failed copy or a failed move keeps the installed folder.
case="the asset archive's folder fails to move into place"
install 2 mv "$data/appdata"
[ "$status" != 0 ] || fail "$case, and the script says it succeeded"
loads 2 "$case"
unchanged "$data/appdata" "$case"
tidy "$case"

case="the factory slots fail to copy"
install 2 cp "$work/build-2/Factory Slots"
[ "$status" != 0 ] || fail "$case, and the script says it succeeded"
unchanged "$data/Factory Slots" "$case"
holds "$data/appdata/Assets.vqa" "archive 2" "$case"
holds "$data/Factory Presets/Kits/Rock.preset" "preset 2" "$case"
tidy "$case"

case="an install without faults"
install 2
[ "$status" = 0 ] || { cat "$work/log" >&2; fail "$case ends with $status"; }
loads 2 "$case"
holds "$bundle/Contents/Resources/moduleinfo.json" "version 2" "$case"
holds "$data/Factory Slots/Kick.slot" "slot 2" "$case"
tidy "$case"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install script: every check passed"
