#!/usr/bin/env bash
# Measures the web player (docs/web.md) in headless chromium:
#
#   - the size of its WebAssembly, as it is and gzipped (-9);
#   - when the first picture of the demo show (mode 13h) is drawn, in ms
#     after the page's navigation started (performance.now() at the draw)
#     and after its load event;
#   - the processor time of the whole browser (every chromium process,
#     from /proc/PID/stat) and of the page's main thread (DevTools'
#     TaskDuration) while a slide is held, per cent of one core.
#
#   bash scripts/bench-web.sh [BUILD_DIR]      (default: build)
#
# Needs a build with the web player (emscripten), chromium, and `npm ci` in
# tests/web (puppeteer-core).  BENCH_ROUNDS (default 5) runs of each
# measurement; the median is reported.  Nothing here is a test: the numbers
# are reported, not judged.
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
page=$(stat -c %s "$work/demo.html")
echo "page of the demo show: $((page / 1024)) KiB (the show $(($(stat -c %s "$work/DEMO.EXE") / 1024)) KiB of it, as base64)"

NODE_PATH=$root/tests/web/node_modules node scripts/bench-web.js "$chromium" "$work/held.html" "$work/demo.html" \
  "$rounds" "$hold"
