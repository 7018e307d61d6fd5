#!/usr/bin/env bash
# Quantization quality and build time of `lanterna build` for a show of 30
# large photos made here, side by side with ImageMagick's resize followed by
# pngquant (256 colours, posterized to 6 bits like the VGA DAC).
#
#   bash scripts/bench-authoring.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build) holds src/lanterna/lanterna; WORK_DIR (default
# BUILD_DIR/bench-authoring) gets the photos, the show and the results.
# Needs the Debian packages imagemagick and pngquant.  Not part of the test
# suite: it takes a minute or two and its numbers depend on the machine.
#
# Both results are compared with one reference, ImageMagick's Lanczos resize
# in linear light of each photo to 320x200 (the photos are 4:3, so every
# fit mode gives the whole frame), as PSNR in dB: higher is better.
# pngquant's colours are put through the DAC's 6 bits first, as the VGA
# would show them; lanterna's exported pictures already are.  The time of
# the ImageMagick path includes neither that step nor the comparisons.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(realpath -m "${2:-$build/bench-authoring}")
lanterna=$build/src/lanterna/lanterna
count=30
jobs=$(nproc 2>/dev/null || echo 2)

for tool in convert compare pngquant; do
  command -v "$tool" >/dev/null || { echo "bench-authoring: $tool is missing (apt-get install imagemagick pngquant)" >&2; exit 1; }
done
[ -x "$lanterna" ] || { echo "bench-authoring: $lanterna not built (cmake --build $build)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/photos" "$work/reference" "$work/magick"
cd "$work"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{ v = ($1 == "inf") ? 99 : $1; printf "%.2f", v }'; }

echo "== making $count photos of 2400x1800 (fractal landscapes and light)"
make_photo() {
  local i=$1 file
  file=$(printf 'photos/photo%02d.jpg' "$i")
  # A fractal plasma under a sky gradient, blurred a little as a lens would.
  convert -size 2400x1800 -seed "$i" plasma:fractal -blur 0x3 \
    \( -size 2400x1800 gradient:"hsl($((i * 37 % 360)),60%,70%)"-"hsl($((i * 53 % 360)),70%,15%)" \) \
    -compose overlay -composite -modulate 100,130 -quality 90 "$file"
}
export -f make_photo
seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'make_photo {}'

{
  echo 'name = "BENCH"'
  echo 'duration = 1'
  echo 'effect_in = "cut"'
  echo 'effect_out = "cut"'
  for i in $(seq 1 "$count"); do
    printf '[[slide]]\nimage = "photos/photo%02d.jpg"\n' "$i"
  done
} > show.toml

echo "== lanterna build ($count slides)"
start=$(now)
"$lanterna" build show.toml --force > build.txt 2> build-progress.txt
lanterna_time=$(seconds "$start" "$(now)")
cat build.txt
"$lanterna" export BENCH.EXE -o lanterna --force > /dev/null

echo "== ImageMagick resize + pngquant 256 colours"
start=$(now)
magick_one() {
  local photo=$1 name
  name=$(basename "$photo" .jpg)
  convert "$photo" -resize '320x200!' "magick/$name.png"
  pngquant 256 --posterize 2 --speed 3 --force --output "magick/$name-256.png" "magick/$name.png"
}
# What the VGA would show of pngquant's colours: each component through the
# DAC's 6 bits.
dac_one() {
  convert "$1" -fx 'round(u*63)/63' "${1%-256.png}-dac.png"
}
export -f dac_one
export -f magick_one
ls photos/*.jpg | xargs -P "$jobs" -I{} bash -c 'magick_one {}'
magick_time=$(seconds "$start" "$(now)")
ls magick/*-256.png | xargs -P "$jobs" -I{} bash -c 'dac_one {}'

echo "== comparing with the reference"
for photo in photos/*.jpg; do
  name=$(basename "$photo" .jpg)
  convert "$photo" -colorspace RGB -filter Lanczos -resize '320x200!' -colorspace sRGB "reference/$name.png"
done
{
  echo "photo,lanterna_psnr_db,lanterna_quality,magick_pngquant_psnr_db"
  i=0
  for photo in photos/*.jpg; do
    i=$((i + 1))
    name=$(basename "$photo" .jpg)
    ours=$(ls lanterna/$(printf '%02d' "$i")-*.png | grep -v -- '-x[0-9]*\.png$' | head -1)
    quality=$(grep -o "slide $i/$count [^;]*; [^,]*, [0-9]* colours, quality [0-9]*" build-progress.txt | grep -o '[0-9]*$' || echo "")
    echo "$name,$(psnr "$ours" "reference/$name.png"),$quality,$(psnr "magick/$name-dac.png" "reference/$name.png")"
  done
} > results.csv

awk -F, -v lt="$lanterna_time" -v mt="$magick_time" -v n="$count" '
  NR > 1 { a += $2; b += $4; q += $3; if (NR == 2 || $2 < amin) amin = $2; if (NR == 2 || $4 < bmin) bmin = $4; if (NR == 2 || $3 < qmin) qmin = $3 }
  END {
    printf "\n%-34s %12s %12s %12s\n", "", "PSNR mean", "PSNR lowest", "time";
    printf "%-34s %9.2f dB %9.2f dB %10.2f s\n", "lanterna build", a / n, amin, lt;
    printf "%-34s %9.2f dB %9.2f dB %10.2f s\n", "ImageMagick resize + pngquant", b / n, bmin, mt;
    printf "\nlibimagequant quality in lanterna build: mean %.1f, lowest %d (0..100)\n", q / n, qmin;
  }' results.csv
echo "(per photo: $work/results.csv)"
