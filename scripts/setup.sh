#!/usr/bin/env bash
# Installs what Lanterna needs (Debian packages, as root) and builds it in
# build/.  Safe to run again.
#
#   scripts/setup.sh          everything: the tool, the tests, the benchmarks
#                             and what they run (GoogleTest, DOSBox, Xvfb,
#                             clang for the fuzzers, dpkg-dev and lintian
#                             for packaging, clang-format for the format check),
#                             and libimagequant's Debian sources for the studio
#   scripts/setup.sh --tool   only what building the lanterna command needs,
#                             and only the command (build/src/lanterna/lanterna)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

tool_only=false
case "${1:-}" in
  "") ;;
  --tool) tool_only=true ;;
  *)
    echo "usage: scripts/setup.sh [--tool]" >&2
    exit 2
    ;;
esac

# The lanterna command: the compiler (which also builds the real-mode DOS
# player it carries, with binutils' objcopy and nm), the libraries it links
# (Xlib for the window's error handlers), help2man for its manual page, and
# emscripten for the web player it carries.
packages=(
  cmake g++ make pkg-config
  libcli11-dev nlohmann-json3-dev
  libtomlplusplus-dev libstb-dev libimagequant-dev libpng-dev zlib1g-dev libgif-dev libjpeg-dev libexif-dev liblcms2-dev
  libicu-dev libwebp-dev libtiff-dev libheif-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libsdl2-dev libx11-dev
  help2man
  emscripten
)
if ! $tool_only; then
  # The tests, the benchmarks (ImageMagick, pngquant, exiftool and GNU time
  # for scripts/bench-authoring.sh; ImageMagick and gifsicle for
  # scripts/bench-video.sh), the fuzzers, the Debian package and its check,
  # and the format check (scripts/check-format.sh).
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    dosbox xvfb xauth
    imagemagick pngquant libimage-exiftool-perl time
    xdotool x11-apps
    clang-14 libclang-rt-14-dev
    dpkg-dev lintian
    clang-format
    chromium nodejs firefox-esr webkit2gtk-driver imagemagick
    gifsicle
  )
  # npm comes with some builds of node; Debian's own is a package of its own.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The studio's WebAssembly build compiles libimagequant from Debian's source
# package of the version the command links (src/studio): a deb-src entry
# beside the machine's own, and the sources in build/deb-src.
if ! scripts/imagequant-source.sh build/deb-src; then
  echo "setup: the studio's WebAssembly module is left out (configure again once the sources are there)" >&2
fi

jobs=$(nproc 2>/dev/null || echo 2)
if $tool_only; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNA_TESTS=OFF -DLANTERNA_BENCHMARKS=OFF
  cmake --build build -j "$jobs" --target lanterna
  echo "setup: built build/src/lanterna/lanterna (install it with: cmake --install build)"
else
  # The browser tests drive chromium with puppeteer-core (tests/web; it
  # downloads no browser).
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNA_TESTS=ON -DLANTERNA_BENCHMARKS=ON
  cmake --build build -j "$jobs"
fi
