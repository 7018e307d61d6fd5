#!/usr/bin/env bash
# Plays a show file with the real DOS player in DOSBox, in a window.
#
#   scripts/dos-play.sh SHOW.EXE [--headless] [--cycles N]
#
# The show is copied into a temporary drive C: under its own name (the
# player finds its show file by the root name, so keep the name the show
# was written for, e.g. DEMO.EXE).  DOSBox quits when the player ends.
# --headless runs without a window (SDL's dummy video), for a quick check
# that the player ends; the exit code is printed either way.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 SHOW.EXE [--headless] [--cycles N]" >&2
  exit 2
fi
show=$1
shift
headless=0
cycles=20000
while [[ $# -gt 0 ]]; do
  case $1 in
    --headless) headless=1 ;;
    --cycles) cycles=$2; shift ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

command -v dosbox > /dev/null || { echo "$0: dosbox is not installed (apt-get install dosbox)" >&2; exit 1; }
[[ -f $show ]] || { echo "$0: no file $show" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
name=$(basename "$show" | tr '[:lower:]' '[:upper:]')
cp "$show" "$work/c/$name"
printf '@ECHO OFF\r\nSET RC=none\r\n%s\r\n' "$name" > "$work/c/RUN.BAT"
for level in $(seq 0 255); do printf 'IF ERRORLEVEL %d SET RC=%d\r\n' "$level" "$level"; done >> "$work/c/RUN.BAT"
printf 'ECHO %%RC%%> RC.TXT\r\n' >> "$work/c/RUN.BAT"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed $cycles
[mixer]
nosound=true
[autoexec]
@ECHO OFF
MOUNT C "$work/c"
C:
CALL RUN.BAT
EXIT
CONF

if [[ $headless == 1 ]]; then
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1
else
  dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1
fi
echo "$name ended with exit code $(tr -d '\r\n' < "$work/c/RC.TXT" 2>/dev/null || echo unknown)"
