#!/usr/bin/env bash
# The install script never leaves the user without the plug-in or its data, nor with a VST2
# plug-in and decoder helper from different installs. A move or a copy that fails, or a stop at
# any point of a step, keeps what that step was replacing byte for byte and loadable (the VST2
# plug-in and its helper together), keeps what the steps before it replaced new, and leaves
# nothing of the attempt behind. So does a second stop, whether it comes right after the first or
# while the script puts the old one back and removes its copies.
#
# Runs the script on fake build folders (tiny shared objects made here, so no plug-in build is
# needed), each case with HOME and XDG_DATA_HOME in a temporary folder of its own. Failures and
# stops come from stand-ins for mv, ln, rm, cp and objcopy put first on PATH.
#
# Usage: install-plugin-test.sh PATH/TO/install-plugin.sh
set -euo pipefail
script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
make_build 1
make_build 2

# The stand-ins. The first call of $FAULT_COMMAND that works on a path starting with $FAULT_AT (a
# mv's or ln's destination, any argument of the others) meets the fault, $FAULT_HOW:
#   fail: the command fails;
#   signals ("INT", or "INT TERM" for two in quick succession): the script's process group is sent
#   them one right after the other, as a terminal sends Ctrl-C or its hang-up.
# A cp or an objcopy meets it once it has written (as a disk that fills up does, and a stop while
# it writes leaves no less); a mv, ln or rm before it acts, or once it has acted with "after"
# before the signals. Once the fault has been met, the first call of $AGAIN_COMMAND on $AGAIN_AT
# sends $AGAIN_HOW to the group as it starts: a second stop while the script cleans up, or with
# "storm" Ctrl-Cs one after the other for as long as the script runs. A stand-in takes a stop as
# the command would, and every other call is the real command. Only the stand-ins a case needs are
# put on PATH: $shims/COMMAND holds the one for COMMAND. They are plain sh: bash, waiting for a
# command, can miss or spin on a Ctrl-C.
shims="$work/shims"
cat > "$work/stand-in" <<'SHIM'
#!/bin/sh
command=${0##*/}
PATH=$REAL_PATH
works_on() {
    at=$1
    shift
    [ -n "$at" ] || return 1
    case $command in
        mv|ln)
            for arg; do :; done
            case $arg in "$at"*) return 0 ;; esac ;;
        *)
            for arg; do
                case $arg in "$at"*) return 0 ;; esac
            done ;;
    esac
    return 1
}
# The signals go out while this stand-in ignores them, so that all of them do; then it takes them
# as the command would: it ends here unless they were ignored when it started.
stop() {
    trap '' HUP INT TERM
    if [ "$1" = storm ]; then
        (while kill -0 "$PPID" 2>/dev/null; do kill -s INT 0; done) &
    else
        for signal in $1; do
            kill -s "$signal" 0
        done
    fi
    trap - HUP INT TERM
    for signal in ${1#storm}; do
        kill -s "$signal" $$
    done
}
if [ ! -e "$FAULT_MARK" ] && [ "$command" = "$FAULT_COMMAND" ] && works_on "$FAULT_AT" "$@"; then
    touch "$FAULT_MARK"
    how=$FAULT_HOW
    if [ "$command" = cp ] || [ "$command" = objcopy ] || [ "${how%% *}" = after ]; then
        "$command" "$@"
        how=${how#after }
    fi
    [ "$how" = fail ] || stop "$how"
    exit 1
fi
if [ -e "$FAULT_MARK" ] && [ ! -e "$AGAIN_MARK" ] && [ "$command" = "$AGAIN_COMMAND" ] \
    && works_on "$AGAIN_AT" "$@"; then
    touch "$AGAIN_MARK"
    stop "$AGAIN_HOW"
fi
exec "$command" "$@"
SHIM
chmod 755 "$work/stand-in"
for command in mv ln rm cp objcopy; do
    mkdir -p "$shims/$command"
    ln -s "$work/stand-in" "$shims/$command/$command"
done
export REAL_PATH="$PATH"

# answers FOLDER VERSION CASE: the plug-in in FOLDER loads, as a host loads it, and answers with
# VERSION; the decoder helper beside it runs and ends with VERSION.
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
    local got
    got="$("$work/load" "$1/Tindrel.so" || echo "no load")"
    [ "$got" = "$2" ] || fail "$3: $1/Tindrel.so answers '$got', not $2"
    got=0
    "$1/tindrel-decoder" 2>/dev/null || got=$?
    [ "$got" = "$2" ] || fail "$3: $1/tindrel-decoder answers '$got', not $2"
}

holds() {
    if [ "$(cat "$1" 2>/dev/null)" != "$2" ]; then
        fail "$3: $1 holds '$(cat "$1" 2>/dev/null || echo '(missing)')', not '$2'"
    fi
}

# Paths inside a case's folder, where HOME is home and XDG_DATA_HOME is data.
bundle=home/.vst3/Tindrel.vst3
vst=home/.vst
data=data/Vastrumel/Tindrel
build2="$work/build-2"
# What an install replaces, each step's part: the VST3 bundle, the VST2 plug-in with its helper
# (the whole of ~/.vst), the asset archive's folder, the factory presets and the factory slots.
items=("$bundle" "$vst" "$data/appdata" "$data/Factory Presets" "$data/Factory Slots")

# A listing of what the items hold: every entry's mode, type and path, and every file's checksum;
# nothing for an item that is not there.
listing() {
    { find "$@" -mindepth 1 -printf '%m %y %p\n' -type f -exec sha256sum {} + 2>/dev/null || true; } | sort
}

# Nothing but the installed items is left in the folders an install works in.
tidy() {
    local left
    left="$(find home/.vst3 "$vst" "$data" -mindepth 1 -maxdepth 1 -name '.*' 2>/dev/null || true)"
    [ -z "$left" ] || fail "$case: left behind: $left"
}

# install NAME FROM TO [COMMAND AT HOW [AGAIN_COMMAND AGAIN_AT AGAIN_HOW]]: enters a new folder
# $work/NAME that holds build FROM's installed state (nothing for 0), and there runs the script on
# build TO, in a process group of its own, with the fault and the second stop if given; sets
# $status to its exit status. AT and AGAIN_AT are paths in the folder, or absolute.
install() {
    local root="$work/$1" from="$2" to="$3" how="${6:-fail}" at="${5:-}" again_at="${8:-}"
    mkdir "$root"
    cd "$root"
    mkdir home data
    [ "$from" = 0 ] || cp -a "$work/installed-$from/home" "$work/installed-$from/data" .
    [ -z "$at" ] || [[ "$at" == /* ]] || at="$root/$at"
    [ -z "$again_at" ] || [[ "$again_at" == /* ]] || again_at="$root/$again_at"
    HOME="$root/home" XDG_DATA_HOME="$root/data" \
        FAULT_COMMAND="${4:-}" FAULT_AT="$at" FAULT_HOW="$how" FAULT_MARK="$root/fault-met" \
        AGAIN_COMMAND="${7:-}" AGAIN_AT="$again_at" AGAIN_HOW="${9:-}" AGAIN_MARK="$root/again-met" \
        PATH="$shims/${4:-none}:$shims/${7:-none}:$PATH" env --default-signal=HUP,INT,TERM \
        setsid bash "$script" "$work/build-$to" > log 2>&1 &
    # A command started in the background ignores Ctrl-C unless told otherwise, as the script here
    # is told. One that spins or waits for ever is ended after half a minute.
    local pid=$! ended
    sleep 30 &
    status=0
    wait -n -p ended "$pid" $! || status=$?
    if [ "$ended" = "$pid" ]; then
        kill $!
    else
        kill -9 -- -"$pid"
        fail "$case: the script did not end"
    fi
    [ -z "${4:-}" ] || [ -e fault-met ] || fail "$case: the fault was never met"
    [ -z "${7:-}" ] || [ -e again-met ] || fail "$case: the second stop was never sent"
    if [ -n "${4:-}" ] && [ "$how" = fail ]; then
        [ "$status" != 0 ] || fail "$case: the script says it succeeded"
    elif [ -n "${4:-}" ]; then
        # Signals waiting together are taken in the order of their numbers, not of their coming.
        local signal stopped=""
        for signal in ${how#after }; do
            [ "$status" != $((128 + $(kill -l "$signal"))) ] || stopped=1
        done
        [ -n "$stopped" ] || fail "$case: the script ends with $status, not as stopped by ${how#after }"
    fi
}

# An install without faults, onto nothing and then over the first; each build's installed state is
# kept for the cases to start from, with a listing of each item.
for i in "${!items[@]}"; do
    : > "$work/listing-0-$i"
done
for v in 1 2; do
    case="an install of build $v"
    install "installed-$v" $((v - 1)) "$v"
    [ "$status" = 0 ] || { cat log >&2; fail "$case ends with $status"; }
    answers "$PWD/$bundle/Contents/x86_64-linux" "$v" "$case"
    answers "$PWD/$vst" "$v" "$case"
    holds "$bundle/Contents/Resources/moduleinfo.json" "version $v" "$case"
    holds "$data/appdata/Assets.vqa" "archive $v" "$case"
    holds "$data/Factory Presets/Kits/Rock.preset" "preset $v" "$case"
    holds "$data/Factory Slots/Kick.slot" "slot $v" "$case"
    tidy
    for i in "${!items[@]}"; do
        listing "${items[i]}" > "$work/listing-$v-$i"
    done
done

# The cases: an install of build 2 over build 1 (or, from 0, onto nothing) meets the fault, and
# each item then holds the build its column names, byte for byte and loadable. The steps go one
# after the other, so a fault in one leaves the items before it new and those after it old.
#   from | bundle, ~/.vst, archive, presets, slots | command | at | how | second stop
cases=(
    # The bundle's copy or its move into place fails or is stopped, once or twice.
    "1|1 1 1 1 1|mv|$bundle|fail"
    "1|1 1 1 1 1|mv|$bundle|TERM"
    "1|1 1 1 1 1|objcopy|home/.vst3/.Tindrel.vst3.|INT"
    "1|1 1 1 1 1|mv|$bundle|HUP INT"
    "1|1 1 1 1 1|mv|$bundle|INT|mv|$bundle|INT"
    "1|1 1 1 1 1|mv|$bundle|INT|mv|$bundle|storm"
    "1|1 1 1 1 1|cp|$build2/Tindrel_artefacts|TERM|rm|home/.vst3/.Tindrel.vst3.|HUP"
)
# The VST2 plug-in and its helper are both old or both new after a stop at any point of their
# step: while either is written, as the installed ones are kept, before or after either moves in,
# as the kept ones are removed.
for binary in Tindrel.so tindrel-decoder; do
    for how in TERM INT HUP; do
        cases+=("1|2 1 1 1 1|objcopy|$vst/.$binary.|$how")
    done
    cases+=("1|2 1 1 1 1|mv|$vst/$binary|fail")
done
cases+=(
    "1|2 1 1 1 1|ln|$vst/.Tindrel.so.|after INT"
    "1|2 1 1 1 1|ln|$vst/.tindrel-decoder.|TERM"
    "1|2 1 1 1 1|mv|$vst/Tindrel.so|TERM"
    "1|2 1 1 1 1|mv|$vst/Tindrel.so|after HUP"
    "1|2 1 1 1 1|mv|$vst/tindrel-decoder|INT"
    "1|2 1 1 1 1|mv|$vst/tindrel-decoder|after TERM"
    "1|2 2 1 1 1|rm|$vst/.Tindrel.so.|INT"
    "1|2 1 1 1 1|objcopy|$vst/.tindrel-decoder.|INT INT"
    "1|2 1 1 1 1|mv|$vst/Tindrel.so|after HUP TERM"
    "1|2 1 1 1 1|mv|$vst/tindrel-decoder|TERM|mv|$vst/Tindrel.so|INT"
    "1|2 1 1 1 1|objcopy|$vst/.tindrel-decoder.|HUP|rm|$vst/.|TERM"
    # With none installed before, neither is left.
    "0|2 0 0 0 0|mv|$vst/tindrel-decoder|after INT"
    # A factory folder's copy or move fails or is stopped, once or twice.
    "1|2 2 1 1 1|mv|$data/appdata|fail"
    "1|2 2 1 1 1|mv|$data/appdata|TERM|mv|$data/appdata|TERM"
    "1|2 2 2 2 1|mv|$data/Factory Presets|after HUP TERM"
    "1|2 2 2 2 1|cp|$build2/Factory Slots|fail"
    "1|2 2 2 2 1|cp|$build2/Factory Slots|INT INT"
    "1|2 2 2 2 1|cp|$build2/Factory Slots|INT|rm|$data/.Factory Slots.|INT"
    "1|2 2 2 2 1|cp|$build2/Factory Slots|TERM|rm|$data/.Factory Slots.|storm"
)

for k in "${!cases[@]}"; do
    IFS='|' read -r from expect command at how again_command again_at again_how <<< "${cases[k]}"
    read -r -a builds <<< "$expect"
    case="$how at $command ${at#"$work/"}"
    [ -z "$again_command" ] || case+=", then $again_how at $again_command ${again_at#"$work/"}"
    install "case-$k" "$from" 2 "$command" "$at" "$how" "$again_command" "$again_at" "$again_how"
    expected="$work/listing-${expect// /}"
    if [ ! -e "$expected" ]; then
        listings=()
        for i in "${!items[@]}"; do
            listings+=("$work/listing-${builds[i]}-$i")
        done
        sort "${listings[@]}" > "$expected"
    fi
    if ! listing "${items[@]}" | cmp -s - "$expected"; then
        for i in "${!items[@]}"; do
            listing "${items[i]}" | cmp -s - "$work/listing-${builds[i]}-$i" \
                || fail "$case: ${items[i]} is not as build ${builds[i]} installed it"
        done
    fi
    [ "${builds[0]}" = 0 ] || answers "$PWD/$bundle/Contents/x86_64-linux" "${builds[0]}" "$case"
    [ "${builds[1]}" = 0 ] || answers "$PWD/$vst" "${builds[1]}" "$case"
    tidy
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install script: every check passed (${#cases[@]} faults)"
