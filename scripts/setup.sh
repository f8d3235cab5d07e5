#!/bin/sh
# Fresh machine to working plug-ins: installs the Debian packages, builds
# everything in build/, then loads each plug-in through its entry point in the
# test host, plays a short phrase and writes what it heard to out/*.wav.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORVANA_BUILD_DIR:-$ROOT/build}

sh "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"

PLUGINS="$BUILD/plugin/orvana2.so $BUILD/plugin/orvana2-multi.so"
echo
echo "Built plug-ins: $PLUGINS"
# The instruments start a GUI framework; give them a display when there is none.
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$BUILD/tests/host/orvana_demo" "$ROOT/out" $PLUGINS
else
  "$BUILD/tests/host/orvana_demo" "$ROOT/out" $PLUGINS
fi
echo
echo "To install both plug-ins with their artwork: cmake --install $BUILD"
