#!/usr/bin/env bash
# Long runs of the player, outside the normal test run:
#
#  1. the virtual PC plays a 70-slide show through 10,000 slide changes and
#     must not grow (long_run_tests, also part of the normal suite);
#  2. DOSBox plays a 70-slide show with every transition effect for SECONDS
#     of slide changes (default 120), the show ending by itself at slide 70;
#     the DOS player must get there (credits on the screen, exit code 0)
#     within a generous real-time bound, and not before SECONDS / 2.
#
#   scripts/long-run.sh [--seconds S] [--build DIR]
#
# DIR is a build made by scripts/setup.sh (default build/), with the DOS
# player, the test tools and DOSBox.  CI runs a 15-second version of step 2
# as the CTest test dos_long_run_short.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=120
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "long-run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

cmake --build "$build" --target long_run_tests malformed_fixture dos_test_files lanterna_dos_player \
  -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

echo "== the virtual PC: 10,000 slide changes"
"$build/tests/malformed/long_run_tests"

echo "== DOSBox: a 70-slide show for $seconds s of slide changes"
work="$build/long-run"
rm -rf "$work"
mkdir -p "$work"
"$build/tests/malformed/malformed_fixture" "$build/lanterna-player.exe" "long:$seconds:all" LONGRUN "$work/LONGRUN.EXE"
dosbox=$(command -v dosbox)
xvfb=$(command -v xvfb-run || true)
started=$(date +%s)
cmake -DDOSBOX="$dosbox" -DXVFB_RUN="$xvfb" -DWORK_DIR="$work/dosbox" \
  -DSCRDUMP="$build/tests/dos/scrdump.exe" -DFILES="LONGRUN.EXE=$work/LONGRUN.EXE" \
  "-DCOMMANDS=LONGRUN.EXE > OUT.TXT" -DEXPECT_STDOUT_EMPTY=ON -DEXPECT_EXIT=0 \
  "-DEXPECT_SCREEN=Lanterna Show Player \\(C\\) 2026 Lanterna Works\\." \
  -DMIN_SECONDS=$((seconds / 2)) -DTIMEOUT=$((seconds * 4 + 120)) \
  -P "$root/tests/dos/dosbox-run.cmake" >"$work/dosbox-run.log" 2>&1 || {
    cat "$work/dosbox-run.log"
    echo "long-run.sh: the DOS player did not finish the show (see $work)" >&2
    exit 1
  }
finished=$(date +%s)
grep -h "DOSBox ran for" "$work/dosbox-run.log" || true
echo "long run: DOSBox played 70 slides with every effect in $((finished - started)) s (wall time), exit 0, credits shown"
