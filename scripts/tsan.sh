#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer (build-tsan) and runs the tests in which an audio
# thread plays while the message thread edits the model, imports, swaps inserts and loads states,
# those in which the host loads states on its own thread while insert panels open and tick,
# those in which the editor's routes meet a load held on the loader's thread or a host that saves
# and loads under its own lock on its own thread, and the editor
# window's tests, among them editors opened while a load runs. The editor tests run on a private
# Xvfb, as under scripts/run-tests.sh.
# Not part of scripts/run-tests.sh: a third full compile of JUCE is too slow for every CI run.
#
#   bash scripts/tsan.sh                      # the concurrency tests
#   bash scripts/tsan.sh 'SlotStripStress.*'  # any gtest filter
set -euo pipefail
source "$(dirname "$0")/env.sh"
source "$(dirname "$0")/xvfb.sh"
cd "$TINDREL_ROOT"

tindrel_configure build-tsan -DTINDREL_TSAN=ON -DTINDREL_HOSTING=OFF -DTINDREL_BENCH=OFF
ninja -C build-tsan -j "$TINDREL_JOBS" tindrel_tests

# Data races only: JUCE's locks are recursive, which the deadlock detector does not follow.
filter="${1:-SlotStripStress.*:ProcessingGate.*:SlotStore.*:Processor.LoadsNeverOverlap*:Processor.NewerState*:RefusedState.*:RefusedProjectState.*:StateLoader.*:MixerViewTest.HostThreadLoad*:EditsDuringALoad.*:EditsDuringAHostLoad.*:EditorWindow.*:EditorOpenedDuringALoad.*:EditsWithASavingHost.*:HostCalls.*}"
tindrel_start_xvfb
TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:suppressions=$TINDREL_ROOT/tests/tsan.supp" \
    build-tsan/tests/tindrel_tests --gtest_filter="$filter"
