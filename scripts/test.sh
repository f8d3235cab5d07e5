#!/bin/sh
# Builds what is missing or stale, then runs every test. Tests that open windows
# get a virtual X server started here; the atoms a window manager would create
# are interned first, or JUCE's first window dies with BadAtom on a bare Xvfb.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORVANA_BUILD_DIR:-$ROOT/build}

sh "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja
cmake --build "$BUILD"

# Runs a command under a virtual X server with the atoms interned.
with_display() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" sh -c '
    for a in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_STATE WM_CHANGE_STATE; do
      xprop -root -f _ORVANA_TEST_ATOM 32a -set _ORVANA_TEST_ATOM "$a"
    done
    exec "$@"' with_display "$@"
}

cd "$BUILD"
with_display ctest --output-on-failure --timeout 600 -j2

# The sanitizer trees link the JUCE library the tree above compiled (JUCE stays
# uninstrumented; ours is), so JUCE is compiled once, and each tree builds only
# the targets it runs.
JUCE_LIBRARY="$BUILD/liborvana_juce.a"

# Everything once more under AddressSanitizer and UBSan; the host tests load
# the deliverables built in this tree.
cmake -S "$ROOT" -B "$BUILD-sanitize" -G Ninja -DORVANA_SANITIZE=ON -DORVANA_BUILD_BENCH=OFF \
  -DORVANA_PREBUILT_JUCE="$JUCE_LIBRARY"
cmake --build "$BUILD-sanitize" --target engine_tests controlmap_tests widgets_tests presets_tests platform_tests \
  core_tests host_tests
for suite in engine_tests controlmap_tests widgets_tests presets_tests platform_tests core_tests host/host_tests; do
  with_display "$BUILD-sanitize/tests/$suite" --gtest_brief=1
done

# The concurrency tests under ThreadSanitizer: a render thread and the host's
# other threads on the real engine, in the library and through both plug-ins.
cmake -S "$ROOT" -B "$BUILD-tsan" -G Ninja -DORVANA_SANITIZE_THREADS=ON -DORVANA_BUILD_BENCH=OFF \
  -DORVANA_PREBUILT_JUCE="$JUCE_LIBRARY"
cmake --build "$BUILD-tsan" --target core_tests host_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan-juce.supp"
"$BUILD-tsan/tests/core_tests" --gtest_brief=1 \
  --gtest_filter='BothDeliverables/Concurrency.*:HandOff.*:EngineHandOffQueue.*:Bursts.*'
ORVANA_INSTANCE_ROUNDS=12 "$BUILD-tsan/tests/host/host_tests" --gtest_brief=1 --gtest_filter='BothDeliverables/ThroughHost.*:ThroughHostInstances.*'
