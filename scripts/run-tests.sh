#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, host tests that load the built VST3 bundle
# and VST2 library, the fuzz targets' seeds and findings replayed, then the unit tests and the
# replays again under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/env.sh"
source "$(dirname "$0")/xvfb.sh"
cd "$TINDREL_ROOT"

echo "== layers"
python3 scripts/check-layers.py
echo "== host calls"
python3 scripts/check-host-calls.py

echo "== build (plug-ins, unit tests, host tests, tools, benchmarks)"
tindrel_configure build
ninja -C build -j "$TINDREL_JOBS"

tindrel_start_xvfb
echo "== unit and host tests (DISPLAY=$DISPLAY)"
ctest --test-dir build --output-on-failure --no-tests=error

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
tindrel_configure build-asan -DTINDREL_SANITIZE=ON -DTINDREL_HOSTING=OFF -DTINDREL_BENCH=OFF
# Only what the tests run: the plug-in wrappers add nothing the unit tests exercise.
ninja -C build-asan -j "$TINDREL_JOBS" tindrel_tests tindrel_gallery tindrel_fuzz_replays
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$TINDREL_ROOT/tests/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure --no-tests=error
