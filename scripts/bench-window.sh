#!/usr/bin/env bash
# Measures the window player on an Xvfb display of its own, side by side
# with DOSBox playing the same show file when the DOS player template and
# DOSBox are there:
#
#   - the processor time the player process takes while a slide is held
#     (per cent of one core, from /proc/PID/stat);
#   - the lengths of a fade and of a wipe as they appear on the screen,
#     timed by lanterna_window_probe watching one row of the window;
#   - the same effects on the virtual clock (lanterna play --headless
#     --trace), for reference.
#
#   bash scripts/bench-window.sh [BUILD_DIR]      (default: build)
#
# Environment: DOSBOX_CYCLES (default "fixed 20000", the DOSBox tests'
# setting), BENCH_WINDOW_SIZE (default 960x720), BENCH_KEEP=1 keeps the
# work folder.  Nothing here is a test: the numbers are reported, not
# judged.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
build=$(cd "$build" && pwd)
lanterna=$build/src/lanterna/lanterna
show_tool=$build/src/window/lanterna_bench_show
probe=$build/src/window/lanterna_window_probe
for tool in "$lanterna" "$show_tool" "$probe"; do
  [ -x "$tool" ] || { echo "bench-window: $tool is missing (build $build first, with SDL2 and Xlib)" >&2; exit 1; }
done
for program in Xvfb xdotool; do
  command -v "$program" >/dev/null || { echo "bench-window: $program is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
cycles=${DOSBOX_CYCLES:-fixed 20000}
window_size=${BENCH_WINDOW_SIZE:-960x720}
hold=12          # seconds slide 1 is held
clk_tck=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/lanterna-bench-window.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# ---- the display --------------------------------------------------------------
. scripts/bench-common.sh
start_xvfb bench-window 1920x1280x24

# ---- the show -------------------------------------------------------------------
template=$(sed -n 's/^LANTERNA_DOS_TEMPLATE:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$template" ] && [ -f "$template" ] || template=""
mkdir -p "$work/show"
"$show_tool" "$work/show/BENCH.EXE" "${template:--}" "$hold"

# ---- helpers ----------------------------------------------------------------------
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# runs one player: LABEL NAME-PATTERN COMMAND...; leaves $work/LABEL.*
measure() {
  local label=$1 pattern=$2
  shift 2
  (cd "$work/show" && exec "$@") >"$work/$label.out" 2>"$work/$label.err" &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(find_window "$pattern") || { echo "bench-window: no $label window" >&2; return 1; }
  "$probe" "$window" $((hold + 12)) >"$work/$label.probe" &
  local probe_pid=$!
  # Processor time while slide 1 is held: from 3 s to hold - 1 s.
  sleep 3
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep $((hold - 4))
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  echo "$c0 $c1 $t0 $t1 $clk_tck" | awk '{printf "%.2f\n", 100 * ($2 - $1) / $5 / ($4 - $3)}' >"$work/$label.cpu"
  wait "$probe_pid" || true
  # A key ends the show (focus and XTEST, as a person types).
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key --window "$window" space 2>/dev/null || true
  sleep 0.5
  xdotool key space 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

effect_line() {   # PROBE-FILE FROM TO -> "length pictures"
  awk -v from="$2" -v to="$3" '$1 == "change" {
      split($3, l, "="); split($4, p, "="); split($5, f, "="); split($6, t, "=");
      if (f[2] == from && t[2] == to) { printf "%.3f s (%d pictures)\n", l[2], p[2]; exit }
    }' "$1"
}

# ---- the virtual clock, for reference ------------------------------------------------
(cd "$work/show" && "$lanterna" play --headless BENCH.EXE --keys $((hold + 10)) --trace "$work/virtual.jsonl" >/dev/null)
virtual=$(awk -F'[:,]' '/"ev":"frame"/ {
    t = $2 + 0
    if (n > 0 && t - last > 0.3) { print first, last - first, count; n = 0 }
    if (n == 0) { first = t; count = 0 }
    n = 1; last = t; count++
  } END { if (n) print first, last - first, count }' "$work/virtual.jsonl")
virtual_fade=$(echo "$virtual" | awk 'NR == 2 {printf "%.3f s (%d frames)", $2, $3}')
virtual_wipe=$(echo "$virtual" | awk 'NR == 3 {printf "%.3f s (%d frames)", $2, $3}')

# ---- our window -------------------------------------------------------------------------
measure window "^Lanterna - BENCH" "$lanterna" play BENCH.EXE --window-size "$window_size"

# ---- DOSBox -------------------------------------------------------------------------------
have_dosbox=0
if [ -n "$template" ] && command -v dosbox >/dev/null; then
  have_dosbox=1
  write_dosbox_conf "$work/dosbox.conf" "$cycles" "$work/show" BENCH.EXE
  measure dosbox "DOSBox" dosbox -conf "$work/dosbox.conf" -noconsole -exit
fi

# ---- the report ------------------------------------------------------------------------------
row() { printf '%-28s %-26s %-26s %s\n' "$@"; }
echo
echo "Lanterna window player benchmark ($(date -u +%Y-%m-%d), $(nproc) cores, display $DISPLAY on Xvfb)"
echo "show: 3 solid slides; slide 1 held ${hold} s, fade to slide 2, held 3 s, wipe (right to left) to slide 3"
if [ $have_dosbox = 1 ]; then dosbox_note="cycles=$cycles, the same show file"; else dosbox_note="not run (needs DOSBox and the DOS player template)"; fi
echo "window: $window_size; DOSBox: $dosbox_note"
echo
row "" "virtual clock (headless)" "lanterna play (window)" "$([ $have_dosbox = 1 ] && echo DOSBox)"
row "CPU while a slide is held" "-" "$(cat "$work/window.cpu") % of a core" \
  "$([ $have_dosbox = 1 ] && echo "$(cat "$work/dosbox.cpu") % of a core")"
row "fade, first to last change" "$virtual_fade" "$(effect_line "$work/window.probe" ff0000 00ff00)" \
  "$([ $have_dosbox = 1 ] && effect_line "$work/dosbox.probe" ff0000 00ff00)"
row "wipe, first to last change" "$virtual_wipe" "$(effect_line "$work/window.probe" 00ff00 0000ff)" \
  "$([ $have_dosbox = 1 ] && effect_line "$work/dosbox.probe" 00ff00 0000ff)"
echo
echo "The whole fade is 86 frames (1.229 s at 70 Hz); its first and last visible changes are"
echo "about 70 frames apart for these colours.  The wipe is 320 columns of 200 pixel copies and"
echo "5000 passes of SpinDelay (0.79 s at the default pace of a 33 MHz 386, 0.16 s at --dosbox-cycles"
echo "20000: docs/virtual-pc.md).  'pictures' counts the different pictures the probe saw (it samples"
echo "every 2 ms); the window presents at most one a retrace, 70 a second."
echo "probe output:"
for label in window dosbox; do
  [ -f "$work/$label.probe" ] && sed "s/^/  $label: /" "$work/$label.probe"
done
exit 0
