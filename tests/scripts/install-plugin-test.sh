#!/usr/bin/env bash
# The install script never leaves the user without the plug-in or its data: a move or a copy that
# fails, or a stop between the two moves of a swap, keeps what was installed before, byte for
# byte and loadable, and leaves nothing of the attempt behind.
#
# Runs the script on a fake build folder (tiny shared objects made here, so no plug-in build is
# needed) with HOME and XDG_DATA_HOME in a temporary folder. Failures come from stand-ins for mv
# and cp put first on PATH.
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

# The stand-ins: the first mv whose destination is $FAIL_AT, or the first cp with an argument
# that starts with $FAIL_AT, fails (a cp after copying, as a disk that fills up does); with
# FAIL_HOW=stop it first stops the script that ran it, as a Ctrl-C would. Every other call, and
# every call once one has failed, is the real command.
shims="$work/shims"
mkdir -p "$shims"
cat > "$shims/mv" <<'SHIM'
#!/usr/bin/env bash
real="$(basename "$0")"; real="REAL_${real^^}"; real="${!real}"
if [ -n "${FAIL_AT:-}" ] && [ "$(basename "$0")" = "${FAIL_COMMAND:-}" ] && [ ! -e "$FAIL_MARK" ]; then
    hit=""
    if [ "$FAIL_COMMAND" = mv ]; then
        [ "${!#}" = "$FAIL_AT" ] && hit=1
    else
        for arg in "$@"; do [[ "$arg" == "$FAIL_AT"* ]] && hit=1; done
    fi
    if [ -n "$hit" ]; then
        touch "$FAIL_MARK"
        [ "$FAIL_COMMAND" = cp ] && "$real" "$@"
        [ "${FAIL_HOW:-}" = stop ] && kill -TERM "$PPID"
        exit 1
    fi
fi
exec "$real" "$@"
SHIM
chmod 755 "$shims/mv"
cp "$shims/mv" "$shims/cp"
REAL_MV="$(command -v mv)"
REAL_CP="$(command -v cp)"
export REAL_MV REAL_CP

# install VERSION [COMMAND AT [HOW]]: runs the script on that build, with one fault if given;
# sets $status to its exit status.
install() {
    local v="$1"
    [ -d "$work/build-$v" ] || make_build "$v"
    rm -f "$work/failed-once"
    status=0
    FAIL_COMMAND="${2:-}" FAIL_AT="${3:-}" FAIL_HOW="${4:-}" FAIL_MARK="$work/failed-once" \
        PATH="$shims:$PATH" bash "$script" "$work/build-$v" > "$work/log" 2>&1 || status=$?
    if [ -n "${2:-}" ] && [ ! -e "$work/failed-once" ]; then
        fail "the fault ($2 at $3) was never met"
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

# The installed VST3's shared object loads, as a host loads it, and answers with its version.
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
loads() {
    local got
    got="$("$work/load" "$bundle/Contents/x86_64-linux/Tindrel.so" || echo "no load")"
    [ "$got" = "$1" ] || fail "$2: the installed plug-in answers '$got', not $1"
}

# Nothing but the installed items is left in the folders an install works in.
tidy() {
    local left
    left="$(ls -A "$HOME/.vst3" "$data" | grep '^\.' || true)"
    [ -z "$left" ] || fail "$1: left behind: $left"
}

install 1
[ "$status" = 0 ] || { cat "$work/log" >&2; fail "a first install ends with $status"; }
loads 1 "a first install"
holds "$data/appdata/Assets.vqa" "archive 1" "a first install"
for folder in "$bundle" "$data/appdata" "$data/Factory Presets" "$data/Factory Slots"; do
    snapshot "$folder"
done

# The bundle's move into place fails, or the script is stopped right there: the old bundle is
# put back, and nothing after it is touched.
for how in fail stop; do
    case="the new bundle's move is made to $how"
    install 2 mv "$bundle" "$how"
    [ "$status" != 0 ] || fail "$case, and the script says it succeeded"
    unchanged "$bundle" "$case"
    loads 1 "$case"
    unchanged "$data/appdata" "$case"
    tidy "$case"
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
