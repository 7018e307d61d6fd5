#!/usr/bin/env bash
# Builds the bundled demo show from the pictures the build draws, prints its
# catalogue and timeline, and plays it: in a window when a display is there,
# otherwise on the virtual PC, printing what the player prints.  Run
# scripts/setup.sh (or scripts/setup.sh --tool) first.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
# The command and the demo's pictures (scripts/setup.sh --tool builds only
# the command).
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target lanterna lanterna_demo_pictures >/dev/null
cd build/demo
lanterna=../src/lanterna/lanterna

"$lanterna" build show.toml -o LANTERNA.EXE --force
"$lanterna" info LANTERNA.EXE
"$lanterna" timeline LANTERNA.EXE
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$lanterna" play LANTERNA.EXE
else
  "$lanterna" play --headless --trace demo-trace.jsonl LANTERNA.EXE
  echo "(no display: played on the virtual PC; the trace of the run is in build/demo/demo-trace.jsonl)"
fi
echo "(the show file is build/demo/LANTERNA.EXE: copy it to a DOS PC or run scripts/dos-play.sh on it)"
# The studio, where the command carries it (a build with emscripten and
# libimagequant's sources, as scripts/setup.sh makes): pictures to a show in
# any web browser, without the command line.
if "$lanterna" export --studio lanterna-studio.html -q 2>/dev/null; then
  echo "(to make a show from your own pictures in a web browser, open build/demo/lanterna-studio.html)"
fi
