#!/usr/bin/env bash
# Measures the studio's build (docs/web.md, "Studio") against the command's:
# a show of 30 phone-sized photos (4032x3024 JPEGs, a fractal plasma made
# larger with a little noise over it, about 2 MB each, made here with
# ImageMagick) built
#
#   - by `lanterna build --threads N`: the wall time and the peak resident
#     set (/usr/bin/time);
#   - in headless chromium by the studio page's engine with N workers
#     (scripts/bench-studio.js): the time from engine.build to its result,
#     split into reading and fitting the pictures, choosing the palettes and
#     writing the show, and the peak memory of all chromium's processes
#     (the sum of their resident sets, and of their proportional sets).
#
#   bash scripts/bench-studio.sh [BUILD_DIR]      (default: build)
#
# BENCH_THREADS (default 4, the engine's most workers) is N; BENCH_ROUNDS
# (default 3) builds of each, the median reported.  Needs a build with the
# studio, chromium, ImageMagick and `npm ci` in tests/web.  Nothing here is
# a test: the numbers are reported, not judged.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
build=$(cd "$build" && pwd)
lanterna=$build/src/lanterna/lanterna
threads=${BENCH_THREADS:-4}
rounds=${BENCH_ROUNDS:-3}
count=30
[ -x "$lanterna" ] || { echo "bench-studio: $lanterna is missing (build $build first)" >&2; exit 1; }
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "bench-studio: chromium is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -d tests/web/node_modules/puppeteer-core ] || { echo "bench-studio: run npm ci in tests/web first" >&2; exit 1; }
command -v convert >/dev/null || { echo "bench-studio: ImageMagick's convert is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/lanterna-bench-studio.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$lanterna" export --studio "$work/studio.html" -q || {
  echo "bench-studio: this lanterna has no studio (build with emscripten and scripts/imagequant-source.sh)" >&2
  exit 1
}

mkdir -p "$work/photos"
seq -w 1 "$count" | xargs -P 8 -I{} env MAGICK_THREAD_LIMIT=1 convert -size 1344x1008 -seed {} plasma:fractal \
  -blur 0x2 -resize '4032x3024!' -attenuate 0.3 +noise Gaussian -quality 88 "$work/photos/photo{}.jpg"
echo "$count photos of 4032x3024, $(du -sm "$work/photos" | cut -f1) MB in all"
{
  echo 'name = "BENCH"'
  for photo in "$work"/photos/*.jpg; do printf '\n[[slide]]\nimage = "photos/%s"\n' "$(basename "$photo")"; done
} > "$work/show.toml"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for round in $(seq "$rounds"); do
  /usr/bin/time -f "%e %M" -o "$work/time.$round" "$lanterna" build "$work/show.toml" -o "$work/COMMAND.EXE" \
    --threads "$threads" -q
done
command_s=$(cat "$work"/time.* | cut -d' ' -f1 | median)
command_kb=$(cat "$work"/time.* | cut -d' ' -f2 | sort -n | tail -1)
echo "lanterna build --threads $threads: $command_s s (median of $rounds), peak resident set $((command_kb / 1024)) MB"

NODE_PATH=$root/tests/web/node_modules node scripts/bench-studio.js "$chromium" "$work/studio.html" \
  "$work/photos" "$threads" "$rounds" > "$work/studio.json"
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const median = (v) => v.slice().sort((a, b) => a - b)[(v.length - 1) >> 1];
const phase = (k) => (median(r.phases.map((p) => p[k])) / 1000).toFixed(2);
const s = median(r.times) / 1000;
console.log(`studio in chromium, ${r.workers} workers: ${s.toFixed(2)} s (median of ${r.times.length}: ` +
  `${phase("fit")} s reading and fitting, ${phase("palettes")} s palettes, ${phase("write")} s writing), ` +
  `${(s / Number(process.argv[2])).toFixed(1)} times the command`);
console.log(`chromium at its peak: ${Math.round(r.peakPss / 1048576)} MB proportional set ` +
  `(${Math.round(r.peakRss / 1048576)} MB resident, shared pages counted in each process); the show ${r.size} bytes`);
' "$work/studio.json" "$command_s"
