#!/bin/sh
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
set -eu
PKGS="build-essential cmake pkg-config ninja-build ccache \
  juce-modules-source libeigen3-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev \
  libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev \
  fonts-dejavu-core xvfb xauth x11-utils locales amsynth \
  llvm clang-format"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

# A decimal-comma locale: the tests check that files come out the same under it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
