#!/bin/bash
# Sizes and picture quality of a show shared as a video or a GIF: for the
# demo show and for a show of 30 photos with fades (made here with
# ImageMagick), `lanterna export --gif` and `--video` to .mp4, .webm and
# .mkv at their default settings, each with its size, wall time and largest
# resident set size, and the GIF after `gifsicle -O3`.  The held frames of
# each video (shown 0.25 s or more) are compared with the pictures of
# `lanterna export -o DIR --scale 2` by lanterna_video_quality (the
# benchmarks' build): PSNR against the 320x200 pictures scaled as the video
# scales them (what the encoder lost), and against the 640x480 pictures,
# each pixel repeated (the smooth scaling's part as well).  Every frame of
# the lossy videos is also compared with the same frame of the lossless
# .mkv (the screen exactly, scaled as the video scales it): the steps of the
# transitions as their least PSNR and the PSNR of all their pixels
# together, the bytes of the held frames and of the steps, and how far the
# frames' brightness strays from the screen's (a fade that flickers).
#
#   bash scripts/bench-video.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build) holds src/lanterna/lanterna and
# benchmarks/lanterna_video_quality; WORK_DIR (default BUILD_DIR/bench-video)
# gets the photos, the shows and the files.  PHOTOS_DIR=DIR makes the photo
# show of the JPEG and PNG pictures in DIR instead (in the order of their
# names).  OLD_LANTERNA=PATH adds the GIF
# of another build of lanterna (to compare GIF writers).  Needs the Debian
# packages imagemagick and gifsicle.  Not part of the test suite: it takes a
# few minutes, and its times depend on the machine.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-video}")
photos_dir=${PHOTOS_DIR:+$(realpath "$PHOTOS_DIR")}
lanterna=$build/src/lanterna/lanterna
quality=$build/benchmarks/lanterna_video_quality
count=30
cores=$(nproc 2>/dev/null || echo 2)

for tool in convert gifsicle /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-video: $tool is missing (apt-get install imagemagick gifsicle time)" >&2; exit 1; }
done
for program in "$lanterna" "$quality"; do
  [ -x "$program" ] || { echo "bench-video: $program not built (cmake --build $build)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/photos"
cd "$work"

if [ -n "$photos_dir" ]; then
  echo "== the photos of $photos_dir"
  find "$photos_dir" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) |
    sort | while read -r picture; do cp "$picture" photos/; done
else
  echo "== making $count photos of 1600x1200 (fractal landscapes and light)"
  make_photo() {
    local i=$1 name
    name=$(printf 'photo%02d' "$i")
    convert -size 1600x1200 -seed "$i" plasma:fractal -blur 0x2 \
      \( -size 1600x1200 "gradient:hsl($((i * 37 % 360)),60%,70%)-hsl($((i * 53 % 360)),70%,15%)" \) \
      -compose overlay -composite -modulate 100,130 -quality 90 "photos/$name.jpg"
  }
  export -f make_photo
  seq 1 "$count" | xargs -P "$cores" -I{} bash -c 'make_photo {}'
fi
{
  echo 'name = "PHOTOS"'
  echo 'duration = 3'
  echo 'effect_in = "fade"'
  echo 'effect_out = "fade"'
  for picture in photos/*; do printf '[[slide]]\nimage = "%s"\n' "$picture"; done
} >show.toml
"$lanterna" build show.toml -q
"$lanterna" demo >/dev/null

# run NAME COMMAND...: runs COMMAND under /usr/bin/time; NAME.time gets
# "wall_s maxrss_kib".
run() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$name.time" "$@" >/dev/null
}

size() { stat -c %s "$1"; }

for show in DEMO PHOTOS; do
  echo "== $show.EXE"
  "$lanterna" export "$show.EXE" -o "$show-pictures" --scale 2 -q
  "$lanterna" timeline "$show.EXE" | tail -1
  run "$show-gif" "$lanterna" export "$show.EXE" --gif "$show.gif" -q
  run "$show-gifsicle" gifsicle -O3 "$show.gif" -o "$show-O3.gif"
  if [ -n "${OLD_LANTERNA:-}" ]; then
    run "$show-old-gif" "$OLD_LANTERNA" export "$show.EXE" --gif "$show-old.gif" -q
    run "$show-old-gifsicle" gifsicle -O3 "$show-old.gif" -o "$show-old-O3.gif"
  fi
  for format in mkv mp4 webm; do
    run "$show-$format" "$lanterna" export "$show.EXE" --video "$show.$format" -q
    "$quality" "$show.$format" "$show-pictures" "$show.mkv" >"$show-$format.quality"
  done
  gif=$(size "$show.gif")
  printf '| file | bytes | of the GIF | wall s | max RSS MiB | held frames: PSNR scaled, least / mean | repeated, least / mean | steps: PSNR least / all | bytes: held / steps |\n'
  printf '|---|---|---|---|---|---|---|---|---|\n'
  row() {
    local file=$1 timing=$2 psnr=${3:-}
    read -r wall rss <"$timing"
    printf '| %s | %d | %.3f | %s | %d | %s |\n' "$file" "$(size "$file")" \
      "$(echo "$(size "$file") / $gif" | bc -l)" "$wall" $((rss / 1024)) "$psnr"
  }
  if [ -n "${OLD_LANTERNA:-}" ]; then
    row "$show-old.gif" "$show-old-gif.time" "| | |"
    row "$show-old-O3.gif" "$show-old-gifsicle.time" "| | |"
  fi
  row "$show.gif" "$show-gif.time" "| | |"
  row "$show-O3.gif" "$show-gifsicle.time" "| | |"
  for format in mp4 webm mkv; do
    held=$(grep 'held: PSNR' "$show-$format.quality" |
      sed -E 's/.*scaled least ([0-9.]+) dB, mean ([0-9.]+) dB; repeated least ([0-9.]+) dB, mean ([0-9.]+) dB/\1 \/ \2 dB | \3 \/ \4 dB/')
    steps=$(grep '^against' "$show-$format.quality" |
      sed -E 's/.*bytes; [0-9]+ changing, least ([0-9.]+) dB, all together ([0-9.]+) dB.*/\1 \/ \2 dB/')
    bytes=$(grep '^against' "$show-$format.quality" |
      sed -E 's/.*, ([0-9]+) bytes; .*, ([0-9]+) bytes$/\1 \/ \2/')
    row "$show.$format" "$show-$format.time" "$held | $steps | $bytes"
  done
  for format in mp4 webm; do
    echo "$show.$format: $(grep '^brightness' "$show-$format.quality")"
  done
done
