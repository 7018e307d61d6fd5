#!/usr/bin/env bash
# Build time, processor time, quantization quality and memory of
# `lanterna build` for a show of 30 photos of 12 megapixels (4032x3024, as
# phones take them) made here, side by side with ImageMagick's resize
# followed by pngquant (256 colours, posterized to 6 bits like the VGA DAC),
# both given the same number of threads:
#
#   - one thread each: `lanterna build --threads 1`, and the pipeline one
#     photo at a time with OMP_NUM_THREADS=1 and MAGICK_THREAD_LIMIT=1
#     (ImageMagick's OpenMP threads; pngquant has no option of its own for
#     its threads, libimagequant takes them from OpenMP as well);
#   - all processors each: `lanterna build --threads $(nproc)`, and the
#     pipeline $(nproc) photos at a time, each tool still held to one
#     thread, so that both run one thread per processor.  When lanterna's
#     default (one per processor, at most 8) is less, it is measured too;
#   - the pipeline again, one photo at a time and $(nproc) at a time, with
#     ImageMagick decoding each JPEG at a reduced scale
#     (`-define jpeg:size=640x400`: libjpeg's DCT scaling, to the smallest
#     size at least 640x400), as lanterna does;
#   - lanterna build again, at one thread and at one per processor, of the
#     same photos with a Display P3 colour profile embedded (as phones
#     store them; made with Little CMS by a small program built here, put
#     in with exiftool), which lanterna converts to sRGB.  Their colours
#     change with the conversion, so they are not compared with the
#     reference.
#
# A last row runs the pipeline as this script once did, a photo a processor
# with no limit on the tools' threads: every pngquant then starts one thread
# a processor, and the processors are shared by many more threads than
# there are.
#
#   bash scripts/bench-authoring.sh [BUILD_DIR] [WORK_DIR]
#
# BENCH_REPEATS (default 5) is how many times each run is made (the last
# row's once); the table shows the run of the median wall time.
#
# BUILD_DIR (default build) holds src/lanterna/lanterna; WORK_DIR (default
# BUILD_DIR/bench-authoring) gets the photos, the shows and the results.
# Needs the Debian packages imagemagick, pngquant, time, libimage-exiftool-perl,
# g++, pkg-config and liblcms2-dev, whose programs
# are taken from /usr/bin whatever else the PATH holds.  Not part of the
# test suite: it takes a few minutes and its numbers depend on the machine
# and on what else runs on it.
#
# Each run is timed by /usr/bin/time: wall time, processor time (user +
# system, of every process of the run), and the largest maximum resident set
# size of any one process.  The memory of all of a run's processes at once
# is the largest sum of their resident sizes, sampled every 20 ms; for
# lanterna, one process, it is close to the maximum resident set size.
#
# Both results are compared with one reference, ImageMagick's Lanczos resize
# in linear light of each photo to 320x200 (the photos are 4:3, so every
# fit mode gives the whole frame), as PSNR in dB: higher is better.
# pngquant's colours are put through the DAC's 6 bits first, as the VGA
# would show them; lanterna's exported pictures already are.  The time of
# the ImageMagick path includes neither that step nor the comparisons; the
# time of lanterna build includes writing the show file and the run of the
# show on the virtual PC that gives its cycle length.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
export PATH=/usr/bin:/bin:$PATH
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-authoring}")
lanterna=$build/src/lanterna/lanterna
count=30
cores=$(nproc 2>/dev/null || echo 2)
default_threads=$((cores < 8 ? cores : 8))

for tool in convert compare pngquant exiftool g++ pkg-config /usr/bin/time ps setsid; do
  command -v "$tool" >/dev/null || { echo "bench-authoring: $tool is missing (apt-get install imagemagick pngquant libimage-exiftool-perl g++ pkg-config liblcms2-dev time procps util-linux)" >&2; exit 1; }
done
[ -x "$lanterna" ] || { echo "bench-authoring: $lanterna not built (cmake --build $build --target lanterna)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/photos" "$work/reference" "$work/p3"
cd "$work"

psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{ v = ($1 == "inf") ? 99 : $1; printf "%.2f", v }'; }

size=4032x3024
echo "== making $count photos of $size (fractal landscapes and light)"
make_photo() {
  local i=$1 name
  name=$(printf 'photo%02d' "$i")
  # A fractal plasma under a sky gradient, blurred a little as a lens would.
  MAGICK_THREAD_LIMIT=1 convert -size "$size" -seed "$i" plasma:fractal -blur 0x3 \
    \( -size "$size" "gradient:hsl($((i * 37 % 360)),60%,70%)-hsl($((i * 53 % 360)),70%,15%)" \) \
    -compose overlay -composite -modulate 100,130 -quality 90 "photos/$name.jpg"
  convert "photos/$name.jpg" -colorspace RGB -filter Lanczos -resize '320x200!' -colorspace sRGB "reference/$name.png"
}
export -f make_photo
export size
seq 1 "$count" | xargs -P "$cores" -I{} bash -c 'make_photo {}'

echo "== the same photos with a Display P3 profile"
# Display P3, the profile the picture tests make (colour_profiles.h).
cat > p3profile.cpp <<'PROGRAM'
#include <cstdio>

#include "authoring/colour_profiles.h"

int main(int, char** argv)
{
    const std::vector<uint8_t> profile = authoringtest::DisplayP3Profile();
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written = file && std::fwrite(profile.data(), 1, profile.size(), file) == profile.size();
    return file && std::fclose(file) == 0 && written ? 0 : 1;
}
PROGRAM
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
g++ -std=c++20 -I "$repo/tests" -o p3profile p3profile.cpp $(pkg-config --cflags --libs lcms2)
./p3profile p3.icc
for photo in photos/*.jpg; do
  exiftool -q -q '-icc_profile<=p3.icc' -o "p3/$(basename "$photo")" "$photo"
done

for show in show p3; do
{
  echo 'name = "BENCH"'
  echo 'duration = 1'
  echo 'effect_in = "cut"'
  echo 'effect_out = "cut"'
  folder=photos
  [ "$show" = p3 ] && folder=p3
  for i in $(seq 1 "$count"); do
    printf '[[slide]]\nimage = "%s/photo%02d.jpg"\n' "$folder" "$i"
  done
} > "$show.toml"
done

# measure NAME COMMAND...: runs COMMAND in a session of its own under
# /usr/bin/time and writes NAME.time: "wall user system maxrss_kib
# all_at_once_kib".
measure() {
  local name=$1 pid peak=0 rss
  shift
  setsid /usr/bin/time -f '%e %U %S %M' -o "$name.time.tmp" "$@" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # ps fails once the session has ended: that sample counts nothing.
    rss=$({ ps -o rss= -s "$pid" 2>/dev/null || true; } | awk '{ s += $1 } END { print s + 0 }')
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
    sleep 0.02
  done
  wait "$pid"
  echo "$(cat "$name.time.tmp") $peak" > "$name.time"
  rm -f "$name.time.tmp"
}

# The pipeline, one photo into DIR: resize, then pngquant; with a third
# argument, the JPEG decoded at a reduced scale first.
magick_one() {
  local photo=$1 dir=$2 reduced=${3:-} name
  name=$(basename "$photo" .jpg)
  if [ -n "$reduced" ]; then
    convert -define jpeg:size=640x400 "$photo" -resize '320x200!' "$dir/$name.png"
  else
    convert "$photo" -resize '320x200!' "$dir/$name.png"
  fi
  pngquant 256 --posterize 2 --speed 3 --force --output "$dir/$name-256.png" "$dir/$name.png"
}
# What the VGA would show of pngquant's colours: each component through the
# DAC's 6 bits.
dac_one() {
  convert "$1" -fx 'round(u*63)/63' "${1%-256.png}-dac.png"
}
export -f magick_one dac_one
magick_run() {
  local jobs=$1 dir=$2 reduced=${3:-}
  printf '%s\n' photos/*.jpg | xargs -P "$jobs" -I{} bash -c 'magick_one "$1" "$2" "$3"' _ {} "$dir" "$reduced"
}
export -f magick_run

# Each run: label, kind, threads (lanterna) or photos at a time (pipeline).
# The last one is how this script used to run the pipeline: a photo a
# processor, each tool with as many threads as it likes (pngquant's OpenMP
# starts one a processor), far more threads than processors.
runs=("lanterna build|lanterna|1" "ImageMagick + pngquant|magick|1"
      "ImageMagick at a reduced scale + pngquant|reduced|1"
      "lanterna build|lanterna|$cores" "ImageMagick + pngquant|magick|$cores"
      "ImageMagick at a reduced scale + pngquant|reduced|$cores")
if [ "$default_threads" -lt "$cores" ]; then runs+=("lanterna build, default threads|lanterna|0"); fi
runs+=("lanterna build, Display P3 photos|p3|1" "lanterna build, Display P3 photos|p3|$cores")
runs+=("ImageMagick + pngquant, tools' own threads|free|$cores")
# Every run is made this many times, the table shows the one of the median
# wall time; the last row's run is made once, as it takes every processor
# of the machine for ten seconds or more.
repeats=${BENCH_REPEATS:-5}

echo "== runs"
for run in "${runs[@]}"; do
  IFS='|' read -r label kind threads <<< "$run"
  dir=$kind-$threads
  mkdir -p "$dir"
  option=()
  if [ "$kind" = lanterna ] || [ "$kind" = p3 ]; then
    if [ "$threads" -gt 0 ]; then option=(--threads "$threads"); fi
  fi
  echo "-- $label, $threads"
  times=$repeats
  if [ "$kind" = free ]; then times=1; fi
  for r in $(seq 1 "$times"); do
    case $kind in
      p3)
        measure "$dir.$r" "$lanterna" build p3.toml -o "$dir/BENCH.EXE" "${option[@]}" --force > "$dir/build.txt" 2> "$dir/progress.txt" ;;
      lanterna)
        measure "$dir.$r" "$lanterna" build show.toml -o "$dir/BENCH.EXE" "${option[@]}" --force > "$dir/build.txt" 2> "$dir/progress.txt" ;;
      magick)
        OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 measure "$dir.$r" bash -c 'magick_run "$1" "$2"' _ "$threads" "$dir" ;;
      reduced)
        OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 measure "$dir.$r" bash -c 'magick_run "$1" "$2" reduced' _ "$threads" "$dir" ;;
      free)
        measure "$dir.$r" bash -c 'magick_run "$1" "$2"' _ "$threads" "$dir" ;;
    esac
  done
  sort -n "$dir".*.time | sed -n "$(((times + 1) / 2))p" > "$dir.time"
  if [ "$kind" = p3 ]; then
    :
  elif [ "$kind" = lanterna ]; then
    "$lanterna" export "$dir/BENCH.EXE" -o "$dir/pictures" --force > /dev/null
  else
    printf '%s\n' "$dir"/*-256.png | xargs -P "$cores" -I{} bash -c 'dac_one {}'
  fi
done

echo "== comparing with the reference"
{
  echo "run,photo,psnr_db"
  for run in "${runs[@]}"; do
    IFS='|' read -r label kind threads <<< "$run"
    dir=$kind-$threads
    [ "$kind" = p3 ] && continue
    i=0
    for photo in photos/*.jpg; do
      i=$((i + 1))
      name=$(basename "$photo" .jpg)
      if [ "$kind" = lanterna ]; then
        ours=$(printf '%s/pictures/%02d-%s.png' "$dir" "$i" "${name^^}")
      else
        ours=$dir/$name-dac.png
      fi
      echo "$dir,$name,$(psnr "$ours" "reference/$name.png")"
    done
  done
} > results.csv

# libimagequant's own quality figures, from the progress of the first build.
quality=$(grep -o "colours, quality [0-9]*" lanterna-1/progress.txt | head -n "$count" | grep -o '[0-9]*$' |
  awk '{ q += $1; if (NR == 1 || $1 < m) m = $1 } END { printf "mean %.1f, lowest %d", q / NR, m }')

echo
echo "$count photos of $size to 320x200 and 256 colours, on $cores processors (median of $repeats runs; the last row, one run)"
echo
echo "| run | threads | wall | processor (user+sys) | processor / wall | PSNR mean | PSNR lowest | largest process | all processes at once |"
echo "|---|---|---|---|---|---|---|---|---|"
for run in "${runs[@]}"; do
  IFS='|' read -r label kind threads <<< "$run"
  dir=$kind-$threads
  if [ "$kind" = lanterna ] || [ "$kind" = p3 ]; then
    shown=$threads
    [ "$threads" -eq 0 ] && shown="$default_threads (default)"
  elif [ "$kind" = free ]; then
    shown="$threads at a time, each tool its own"
  elif [ "$threads" -eq 1 ]; then
    shown="1 (one photo at a time)"
  else
    shown="$threads ($threads photos at a time, 1 each)"
  fi
  read -r wall user sys maxrss together < "$dir.time"
  awk -F, -v d="$dir" -v label="$label" -v shown="$shown" -v wall="$wall" -v user="$user" -v sys="$sys" -v maxrss="$maxrss" -v together="$together" '
    $1 == d { n++; s += $3; if (n == 1 || $3 < low) low = $3 }
    END {
      psnr = n ? sprintf("%.2f dB | %.2f dB", s / n, low) : "- | -"
      printf "| %s | %s | %.2f s | %.2f s | %.2f | %s | %.0f MiB | %.0f MiB |\n",
        label, shown, wall, user + sys, (user + sys) / wall, psnr, maxrss / 1024, together / 1024
    }' results.csv
done
echo
echo "libimagequant quality in lanterna build: $quality (0..100)"
echo "(per photo: $work/results.csv)"
