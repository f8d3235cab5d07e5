#!/bin/sh
# Draws docs/editor.png, the README's picture: the stereo plug-in's editor as
# the test host shows it on a virtual X server, with a fresh data folder.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORVANA_BUILD_DIR:-$ROOT/build}

cmake --build "$BUILD" --target orvana2 orvana_artwork_files orvana_editor_picture
mkdir -p "$ROOT/docs"
HOME_FOR_PICTURE=$(mktemp -d)
trap 'rm -rf "$HOME_FOR_PICTURE"' EXIT
HOME=$HOME_FOR_PICTURE xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" sh -c '
  for a in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING WM_STATE WM_CHANGE_STATE; do
    xprop -root -f _ORVANA_TEST_ATOM 32a -set _ORVANA_TEST_ATOM "$a"
  done
  "$0" "$1" "$2"' "$BUILD/tests/orvana_editor_picture" "$BUILD/plugin/orvana2.so" "$ROOT/docs/editor.png"
