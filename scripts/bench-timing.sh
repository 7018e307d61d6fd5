#!/usr/bin/env bash
# How long each pixel effect lasts in DOSBox and on the virtual PC, measured
# from its first to its last visible change.
#
#   bash scripts/bench-timing.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
#
# The show (lanterna_bench_show --effects) holds a red slide, then brings in
# the ten pixel effects (numbers 2 to 11) one after the other, each onto a
# slide of the other colour.  DOSBox (normal core, 386, machine svga_s3)
# plays it at cycles=fixed 6250 and fixed 20000 on an Xvfb display of its
# own, RUNS times each, while lanterna_window_probe --whole 1 watches the
# whole 320x200 picture every 2 ms; the table gives the median of the runs.
# The virtual PC plays the same file headless at --dosbox-cycles 6250 and
# 20000, and its lengths come from the trace's frame events (70 a second,
# so they are whole frames).  Prints a Markdown table (docs/virtual-pc.md
# holds one) and, with BENCH_KEEP=1, keeps the work folder.  Needs Xvfb,
# xdotool, DOSBox and the DOS player template; nothing here is a test.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
build=$(cd "$build" && pwd)
runs=${2:-5}
lanterna=$build/src/lanterna/lanterna
show_tool=$build/src/window/lanterna_bench_show
probe=$build/src/window/lanterna_window_probe
for tool in "$lanterna" "$show_tool" "$probe"; do
  [ -x "$tool" ] || { echo "bench-timing: $tool is missing (build $build first, with SDL2 and Xlib)" >&2; exit 1; }
done
for program in Xvfb xdotool dosbox; do
  command -v "$program" >/dev/null || { echo "bench-timing: $program is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
template=$(sed -n 's/^LANTERNA_DOS_TEMPLATE:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$template" ] && [ -f "$template" ] || { echo "bench-timing: no DOS player template in $build" >&2; exit 1; }

settings=(6250 20000)
effects=(wipe-left wipe-right sweep-up sweep-down box-in random-columns random-rows random-rows-and-columns
  dissolve-13 dissolve-23)
hold=3
show_seconds=$((hold + 3 * ${#effects[@]} + 4))

work=$(mktemp -d /tmp/lanterna-bench-timing.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

. scripts/bench-common.sh
start_xvfb bench-timing 1280x1024x24

mkdir -p "$work/show"
"$show_tool" "$work/show/TIMING.EXE" "$template" "$hold" --effects

# The lengths (seconds) of the colour changes a probe saw, one a line, in
# order: red to green and green to red only (the effects).
probe_lengths() {
  awk '$1 == "change" {
      split($3, l, "="); split($5, f, "="); split($6, t, "=");
      if ((f[2] == "ff0000" && t[2] == "00ff00") || (f[2] == "00ff00" && t[2] == "ff0000")) print l[2]
    }' "$1"
}

dosbox_run() {   # CYCLES RUN
  local conf=$work/dosbox-$1.conf label=dosbox-$1-$2
  write_dosbox_conf "$conf" "fixed $1" "$work/show" TIMING.EXE aspect=false scaler=none
  (cd "$work/show" && exec dosbox -conf "$conf" -noconsole -exit) >"$work/$label.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(find_window "DOSBox") || { echo "bench-timing: no DOSBox window" >&2; return 1; }
  "$probe" "$window" "$show_seconds" --whole 1 >"$work/$label.probe" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  probe_lengths "$work/$label.probe" >"$work/$label.lengths"
}

virtual_run() {   # CYCLES
  (cd "$work/show" && "$lanterna" play --headless TIMING.EXE --dosbox-cycles "$1" --keys $((show_seconds + 5)) \
    --trace "$work/virtual-$1.jsonl" >/dev/null)
  # Stretches of frame events more than 0.3 s apart; the first is the start.
  awk -F'[:,]' '/"ev":"frame"/ {
      t = $2 + 0
      if (n > 0 && t - last > 0.3) { print last - first; n = 0 }
      if (n == 0) first = t
      n = 1; last = t
    } END { if (n) print last - first }' "$work/virtual-$1.jsonl" | tail -n +2 >"$work/virtual-$1.lengths"
}

median() {   # FILES... : the median of line N across the files, for each N
  paste "$@" | awk '{ n = split($0, v, "\t"); for (i = 1; i <= n; i++) a[i] = v[i] + 0
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      printf "%.3f\n", (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }'
}

for cycles in "${settings[@]}"; do
  for run in $(seq "$runs"); do
    echo "bench-timing: DOSBox cycles=fixed $cycles, run $run of $runs" >&2
    dosbox_run "$cycles" "$run"
  done
  median "$work"/dosbox-"$cycles"-*.lengths >"$work/dosbox-$cycles.median"
  virtual_run "$cycles"
done

printf '| effect | DOSBox fixed 6250 | virtual PC --dosbox-cycles 6250 | ratio | DOSBox fixed 20000 | virtual PC --dosbox-cycles 20000 | ratio |\n'
printf '|---|---|---|---|---|---|---|\n'
for i in "${!effects[@]}"; do
  line=$((i + 1))
  d1=$(sed -n "${line}p" "$work/dosbox-6250.median")
  v1=$(sed -n "${line}p" "$work/virtual-6250.lengths")
  d2=$(sed -n "${line}p" "$work/dosbox-20000.median")
  v2=$(sed -n "${line}p" "$work/virtual-20000.lengths")
  awk -v name="$((i + 2)) ${effects[$i]}" -v d1="${d1:-0}" -v v1="${v1:-0}" -v d2="${d2:-0}" -v v2="${v2:-0}" 'BEGIN {
      r1 = d1 > 0 ? v1 / d1 : 0; r2 = d2 > 0 ? v2 / d2 : 0
      printf "| %s | %.3f s | %.3f s | %.2f | %.3f s | %.3f s | %.2f |\n", name, d1, v1, r1, d2, v2, r2 }'
done
echo
echo "DOSBox 0.74 ($(dosbox --version 2>/dev/null | grep -o 'version [0-9.-]*' | head -1 || true)), normal core, 386, svga_s3; medians of $runs runs; $(date -u +%Y-%m-%d)."
