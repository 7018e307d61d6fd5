#!/bin/bash
# How long `lanterna build` takes on a folder of 10 HEIC photos of
# 4032x3024 (an iPhone's size), made here: fractal landscapes drawn by
# ImageMagick as JPEGs, then encoded with heif-enc (x265, quality 90).
# Prints each of 3 runs' wall time and their median.
#
#   scripts/bench-heic.sh [LANTERNA] [WORKDIR]
#
# Needs the Debian packages imagemagick and libheif-examples.  Not part of
# the test run.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

lanterna=${1:-build/src/lanterna/lanterna}
work=${2:-/tmp/lanterna-bench-heic}
lanterna=$(realpath "$lanterna")
for tool in convert heif-enc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-heic: $tool is missing (apt-get install imagemagick libheif-examples time)" >&2; exit 1; }
done
cores=$(nproc)

mkdir -p "$work/jpeg" "$work/HEIC Photos"
cd "$work"
make_photo() {
  local i=$1 name
  name=$(printf 'IMG_%04d' "$i")
  [[ -s "HEIC Photos/$name.HEIC" ]] && return
  convert -size 4032x3024 -seed "$i" plasma:fractal -blur 0x3 \
    \( -size 4032x3024 "gradient:hsl($((i * 37 % 360)),60%,70%)-hsl($((i * 53 % 360)),70%,15%)" \) \
    -compose overlay -composite -modulate 100,130 -quality 92 "jpeg/$name.jpg"
  heif-enc -q 90 -o "HEIC Photos/$name.HEIC" "jpeg/$name.jpg" >/dev/null
}
export -f make_photo
echo "== making 10 HEIC photos of 4032x3024 in $work/HEIC Photos"
seq 1 10 | xargs -P "$cores" -I{} bash -c 'make_photo {}'

times=()
for run in 1 2 3; do
  /usr/bin/time -f '%e' -o time.txt "$lanterna" build "HEIC Photos" -o HEIC.EXE >/dev/null 2>&1
  seconds=$(cat time.txt)
  echo "run $run: $seconds s"
  times+=("$seconds")
done
printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | sed 's/^/median: /; s/$/ s/'
