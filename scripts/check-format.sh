#!/bin/sh
# Fails when a C++ file of the tree differs from what clang-format makes of it
# with the tree's .clang-format. `sh scripts/check-format.sh --fix` rewrites them.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
FORMAT=$(command -v clang-format-14 || command -v clang-format)
cd "$ROOT"
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 "$FORMAT" -i
else
  git ls-files -z '*.cpp' '*.h' | xargs -0 "$FORMAT" --dry-run --Werror
fi
