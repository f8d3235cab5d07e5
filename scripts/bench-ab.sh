#!/bin/sh
# Times a revision's build against the working tree's, interleaved in one run:
#   scripts/bench-ab.sh REVISION [rounds] [scene@rate/block ...]
# The revision is checked out into build-ab/<revision> and its scene module
# built there with the working tree build's type, so both sides compile alike;
# the working tree's build is $ORVANA_BUILD_DIR (default build/). The revision
# must have the scene module.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORVANA_BUILD_DIR:-$ROOT/build}
REV=$1
shift
SHA=$(git -C "$ROOT" rev-parse --short "$REV")
REF=$ROOT/build-ab/$SHA

if [ ! -d "$REF/src" ]; then
  mkdir -p "$REF"
  git -C "$ROOT" archive "$SHA" | tar -x -C "$REF" --one-top-level=src
fi
TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
cmake -S "$REF/src" -B "$REF/build" -G Ninja -DORVANA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE="${TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$REF/build" --target orvana_scenes -j4
cmake --build "$BUILD" --target orvana_scenes orvana_ab -j4
exec "$BUILD/bench/orvana_ab" "$REF/build/bench/orvana_scenes.so" "$BUILD/bench/orvana_scenes.so" "$@"
