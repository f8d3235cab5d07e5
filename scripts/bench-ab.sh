#!/bin/sh
# Times a revision's build against the working tree's, interleaved in one run:
#   scripts/bench-ab.sh REVISION [rounds] [scene@rate/block ...]
# The revision is checked out into build-ab/<revision> and its scene module
# built there (optimised, as the default build); the working tree's build is
# $ORVANA_BUILD_DIR (default build/). The revision must have the scene module.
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
cmake -S "$REF/src" -B "$REF/build" -G Ninja -DORVANA_BUILD_TESTS=OFF >/dev/null
cmake --build "$REF/build" --target orvana_scenes -j4
cmake --build "$BUILD" --target orvana_scenes orvana_ab -j4
exec "$BUILD/bench/orvana_ab" "$REF/build/bench/orvana_scenes.so" "$BUILD/bench/orvana_scenes.so" "$@"
