#!/usr/bin/env bash
# Measures the web player (docs/web.md) in headless chromium:
#
#   - the size of its WebAssembly, as it is and gzipped (-9);
#   - when the first picture of the demo show (mode 13h) is drawn, in ms
#     after the page's navigation started (performance.now() at the draw)
#     and after its load event;
#   - the processor time of the whole browser (every chromium process,
#     from /proc/PID/stat) and of the page's main thread (DevTools'
#     TaskDuration) while a slide is held, and during transitions (a show of
#     the demo's pictures, fades and dissolves back to back), per cent of
#     one core; during transitions also the pictures drawn a second and
#     the time of each thread by its process (/proc/PID/task), to say where
#     the whole browser's time goes;
#   - the size of the page of the demo and of a show of 70 photo-like
#     pictures (ImageMagick's plasma), against the show file and the player.
#
#   bash scripts/bench-web.sh [BUILD_DIR]      (default: build)
#
# Needs a build with the web player (emscripten), chromium, and `npm ci` in
# tests/web (puppeteer-core).  BENCH_ROUNDS (default 5) runs of each
# measurement; the median is reported.  BENCH_CHROMIUM_ARGS adds switches to
# chromium (say, GPU compositing); BENCH_PARTS=transitions measures only the
# transitions.  BENCH_ENGINES=1 also measures the transitions in every engine
# of the browser tests that is installed (Firefox, and WebKit under Xvfb,
# besides chromium: scripts/bench-web-engines.js), the whole of what each
# started.  BENCH_VIEWPORT=WIDTHxHEIGHT sets the page's size (default
# 1600x1300, the picture 1600x1200).  Nothing here is a test: the numbers are reported, not judged.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
build=$(cd "$build" && pwd)
lanterna=$build/src/lanterna/lanterna
show_tool=$build/src/window/lanterna_bench_show
player_js=$build/src/web/wasm/lanterna_web.js
rounds=${BENCH_ROUNDS:-5}
hold=15
for file in "$lanterna" "$show_tool"; do
  [ -x "$file" ] || { echo "bench-web: $file is missing (build $build first)" >&2; exit 1; }
done
[ -f "$player_js" ] || { echo "bench-web: $player_js is missing (build with emscripten installed)" >&2; exit 1; }
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "bench-web: chromium is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -d tests/web/node_modules/puppeteer-core ] || { echo "bench-web: run npm ci in tests/web first" >&2; exit 1; }

work=$(mktemp -d /tmp/lanterna-bench-web.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The WebAssembly is inlined in the player's script as base64.
grep -m 1 -o 'data:application/octet-stream;base64,[A-Za-z0-9+/=]*' "$player_js" | sed 's/^[^,]*,//' |
  base64 -d > "$work/lanterna_web.wasm"
wasm=$(stat -c %s "$work/lanterna_web.wasm")
gzipped=$(gzip -9c "$work/lanterna_web.wasm" | wc -c)
echo "WebAssembly: $((wasm / 1024)) KiB ($wasm bytes), gzipped $((gzipped / 1024)) KiB ($gzipped bytes)"

"$lanterna" template -o "$work/template.exe" >/dev/null
"$show_tool" "$work/HELD.EXE" "$work/template.exe" "$hold" >/dev/null
"$lanterna" export "$work/HELD.EXE" --html "$work/held.html" -q
"$lanterna" demo -o "$work/DEMO.EXE" >/dev/null 2>&1
"$lanterna" export "$work/DEMO.EXE" --html "$work/demo.html" -q
any=$("$lanterna" export --html "$work/any.html" -q && stat -c %s "$work/any.html")
echo "the page for any show file (the player alone): $any bytes"
page=$(stat -c %s "$work/demo.html")
echo "page of the demo show: $page bytes; the show file $(stat -c %s "$work/DEMO.EXE") bytes"

# 70 photo-like pictures (smooth noise, which run-length coding does not
# shrink), as a person's photos.
mkdir -p "$work/photos"
for i in $(seq -w 1 70); do
  convert -size 640x480 -seed "$i" plasma:fractal -blur 0x1 "$work/photos/photo$i.jpg"
done
"$lanterna" build "$work/photos" -o "$work/PHOTOS.EXE" -q
"$lanterna" export "$work/PHOTOS.EXE" --html "$work/photos.html" -q
echo "page of 70 photos: $(stat -c %s "$work/photos.html") bytes; the show file $(stat -c %s "$work/PHOTOS.EXE") bytes"

"$lanterna" export "$work/DEMO.EXE" -o "$work/png" -q
{
  printf 'name = "fades"\nduration = 0\neffect_in = "fade"\neffect_out = "dissolve-13"\n'
  for picture in "$work"/png/0*.png; do printf '[[slide]]\nimage = "%s"\n' "$picture"; done
} > "$work/fades.toml"
"$lanterna" build "$work/fades.toml" -o "$work/FADES.EXE" -q
"$lanterna" export "$work/FADES.EXE" --html "$work/fades.html" -q

NODE_PATH=$root/tests/web/node_modules node scripts/bench-web.js "$chromium" "$work/held.html" "$work/demo.html" \
  "$rounds" "$hold" "$work/fades.html"

if [ "${BENCH_ENGINES:-0}" = 1 ]; then
  webkit_browser=$(ls /usr/lib/*-linux-gnu/webkit2gtk-4.1/MiniBrowser /usr/lib/*-linux-gnu/webkit2gtk-4.0/MiniBrowser \
                     2>/dev/null | head -n 1 || true)
  LANTERNA_CHROMIUM=$chromium LANTERNA_FIREFOX=$(command -v firefox-esr || command -v firefox || true) \
  LANTERNA_WEBKIT_DRIVER=$(command -v WebKitWebDriver || true) LANTERNA_WEBKIT_BROWSER=$webkit_browser \
  LANTERNA_XVFB=$(command -v Xvfb || true) NODE_PATH=$root/tests/web/node_modules \
    node scripts/bench-web-engines.js "$work/fades.html" "$rounds" 8
fi
