#!/bin/sh
# Builds what is missing or stale, then runs every test. Tests that open windows
# get a virtual X server started here, a bare one with no window manager: the
# plug-ins (and the rigs that start JUCE themselves) make the atoms they need.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORVANA_BUILD_DIR:-$ROOT/build}

sh "$ROOT/scripts/install-deps.sh"
# The tree's format first: it takes seconds and says what a build would not.
sh "$ROOT/scripts/check-format.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja
cmake --build "$BUILD"

cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" ctest --output-on-failure --timeout 600 -j2

# The engine, the control mapping, the widgets, the preset library, the
# editor's interfaces, the browser (its cache file reader among them) and the
# platform layer once more under AddressSanitizer
# and UBSan. None needs a display; JUCE is built there without the sanitizers
# (cmake/Juce.cmake), which keeps the extra build small.
cmake -S "$ROOT" -B "$BUILD-sanitize" -G Ninja -DORVANA_SANITIZE=ON -DORVANA_BUILD_BENCH=OFF
cmake --build "$BUILD-sanitize" --target engine_tests controlmap_tests widgets_tests presets_tests editor_tests platform_tests browser_tests
"$BUILD-sanitize/tests/engine_tests" --gtest_brief=1
"$BUILD-sanitize/tests/controlmap_tests" --gtest_brief=1
"$BUILD-sanitize/tests/widgets_tests" --gtest_brief=1
"$BUILD-sanitize/tests/presets_tests" --gtest_brief=1
"$BUILD-sanitize/tests/editor_tests" --gtest_brief=1
"$BUILD-sanitize/tests/platform_tests" --gtest_brief=1
"$BUILD-sanitize/tests/browser_tests" --gtest_brief=1
# No X library in the programs that open no window, here too, where the linker
# keeps every library it is given (the main tree's drops the unused ones).
cmake -DLIBRARY=libX11 \
  "-DABSENT=$BUILD-sanitize/tests/engine_tests;$BUILD-sanitize/tests/presets_tests;$BUILD-sanitize/tests/controlmap_tests" \
  "-DPRESENT=$BUILD-sanitize/tests/widgets_tests" -P "$ROOT/cmake/CheckLinkedLibraries.cmake"
# The sound-map window's lifetimes, and the map rebuild's window with the
# waits for the GUI around modal loops (threads meet there), need a display
# (the run above skips them).
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$BUILD-sanitize/tests/browser_tests" --gtest_brief=1 --gtest_filter="SoundMapWindow.*:MapBuilderWindows.*:GuiWaits.*"

# The concurrency tests under AddressSanitizer and UBSan as well: a render
# thread and the host's other threads, in the library and through both plug-ins;
# and the preset files, damaged and cut off, that instances read and write;
# the library with links, damaged presets, old caches and leftovers of killed
# saves, and the control folder with twin or nameless files, through instances.
cmake --build "$BUILD-sanitize" --target core_tests host_tests
"$BUILD-sanitize/tests/core_tests" --gtest_brief=1 \
  --gtest_filter='BothDeliverables/Concurrency.*:HandOff.*:EngineHandOffQueue.*:Bursts.*:KeyboardNote*:PresetFiles.*:PresetFiles/SavePaths.*:LibrarySafety*:ControlFolderSafety*:Midi.*Program*:Midi.*Bank*:Midi.*Preset*:MidiEventPath.*:ProgrammeOrder.*:MidiWhileBusy.*'
ORVANA_INSTANCE_ROUNDS=12 ORVANA_CLOSE_ROUNDS=20 "$BUILD-sanitize/tests/host/host_tests" --gtest_brief=1 \
  --gtest_filter='BothDeliverables/ThroughHost.*:ThroughHostInstances.*:BothDeliverables/ProgramChangeThroughHost.*:BothDeliverables/ControlMapThreads.*:BothDeliverables/MidiThroughHost.*:BothDeliverables/MidiTimingThroughHost.*'
# The editor in every thread model a host may use, opened and closed twice
# (the main tree's run above does more cycles).
ORVANA_EDITOR_CYCLES=2 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$BUILD-sanitize/tests/host/host_tests" --gtest_brief=1 --gtest_filter='EditorThreads/*'

# The data folder's checked door and the preferences store, and instances
# over a folder with damaged preferences or a FIFO, a device or a link where a
# file should be, under AddressSanitizer and UBSan.
"$BUILD-sanitize/tests/core_tests" --gtest_brief=1 --gtest_filter='RegularFile.*:PreferencesStore*'
"$BUILD-sanitize/tests/host/host_tests" --gtest_brief=1 --gtest_filter='DataFolderThroughHost.*'

# The concurrency tests under ThreadSanitizer: a render thread and the host's
# other threads on the real engine, in the library and through both plug-ins,
# two instances rendering on two threads while controllers stream into both,
# and the editor's notices from other threads.
# This tree links the JUCE library the first tree compiled (uninstrumented) and
# builds only the test programs and the plug-ins they load.
cmake -S "$ROOT" -B "$BUILD-tsan" -G Ninja -DORVANA_SANITIZE_THREADS=ON -DORVANA_BUILD_BENCH=OFF \
  -DORVANA_PREBUILT_JUCE="$BUILD/liborvana_juce.a"
cmake --build "$BUILD-tsan" --target core_tests host_tests editor_tests controlmap_tests
# The symbolizer named: a plug-in's frames left unsymbolised match no suppression.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 external_symbolizer_path=$(command -v llvm-symbolizer) suppressions=$ROOT/tests/tsan-juce.supp"
"$BUILD-tsan/tests/core_tests" --gtest_brief=1 \
  --gtest_filter='BothDeliverables/Concurrency.*:HandOff.*:EngineHandOffQueue.*:Bursts.*:KeyboardNote*:Midi.*Program*:Midi.*Bank*:Midi.*Preset*:ProgrammeOrder.*:MidiWhileBusy.*'
ORVANA_INSTANCE_ROUNDS=12 ORVANA_CLOSE_ROUNDS=20 "$BUILD-tsan/tests/host/host_tests" --gtest_brief=1 \
  --gtest_filter='BothDeliverables/ThroughHost.*:ThroughHostInstances.*:BothDeliverables/ProgramChangeThroughHost.*:BothDeliverables/ControlMapThreads.*:BothDeliverables/MidiThroughHost.*:BothDeliverables/MidiTimingThroughHost.*'
# The control map's audio passes against the user-interface thread's changes
# and the locks other instances hold.
"$BUILD-tsan/tests/controlmap_tests" --gtest_brief=1 --gtest_filter='Client.*:LatestControlValues.*:MapLock.*'
"$BUILD-tsan/tests/host/host_tests" --gtest_brief=1 --gtest_filter='SampleRateThroughHost.*'
ORVANA_EDITOR_CYCLES=2 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$BUILD-tsan/tests/host/host_tests" --gtest_brief=1 --gtest_filter='EditorThreads/*'
ORVANA_EDITOR_CYCLES=10 "$BUILD-tsan/tests/editor_tests" --gtest_brief=1 --gtest_filter='EditorObject.Notices*'
