#!/usr/bin/env bash
# Plays a show file with the real DOS player in DOSBox, in a window.
#
#   scripts/dos-play.sh SHOW.EXE [--headless] [--cycles N]
#
# Any file name works ("My Show (1).exe"): the show is copied into a
# temporary drive C: under the root name stored in it (`lanterna info
# --json`), as `lanterna play` maps it, since the player finds its show
# file by that name.  DOSBox shows the screen at 4:3 (aspect=true).  When
# the player ends, its credits stay on the screen until a key is pressed.
# --headless runs without a window (SDL's dummy video), for a quick check
# that the player ends (the text screen it leaves is printed); a show that loops then ends after one cycle, as
# with `lanterna play --headless` (the copy's last slide is marked to end
# the show: the file given is not changed).  --cycles N is DOSBox's fixed
# CPU speed (default 20000).
#
# The script's exit code is the player's; a refusal of the player (its
# "Lanterna aborted." lines, "This is NOT a standalone program", a runtime
# error), read from the text screen, is exit code 1 when the player's own
# code is 0.  The lanterna command is $LANTERNA, else lanterna on the PATH,
# else build/src/lanterna/lanterna; the screen is read by the SCRDUMP
# helper of the DOS tests ($LANTERNA_SCRDUMP, else build/tests/dos/scrdump.exe).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

usage="usage: $0 SHOW.EXE [--headless] [--cycles N]"
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  # The comment at the top, without its marks and the licence line.
  sed -n '2,/^# SPDX/p' "${BASH_SOURCE[0]}" | sed -e '/^# SPDX/d' -e 's/^# \{0,1\}//'
  exit 0
fi
if [[ $# -lt 1 ]]; then
  echo "$usage" >&2
  exit 2
fi
show=$1
shift
headless=0
cycles=20000
while [[ $# -gt 0 ]]; do
  case $1 in
    --headless) headless=1 ;;
    --cycles)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "$0: --cycles needs a number" >&2; exit 2; }
      cycles=$2
      shift
      ;;
    *) echo "$0: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v dosbox > /dev/null || { echo "$0: dosbox is not installed (apt-get install dosbox)" >&2; exit 1; }
[[ -f $show ]] || { echo "$0: no file $show" >&2; exit 1; }

lanterna=${LANTERNA:-$(command -v lanterna || true)}
[[ -n $lanterna ]] || lanterna=$here/build/src/lanterna/lanterna
scrdump=${LANTERNA_SCRDUMP:-$here/build/tests/dos/scrdump.exe}

# The root name the player looks for: the one stored in the show, else (a
# player made elsewhere, or no lanterna command) the file's own name.
info=""
if [[ -x $lanterna ]]; then
  info=$("$lanterna" info --json "$show" 2> /dev/null || true)
fi
root=$(printf '%s\n' "$info" | sed -n 's/^  "root_name": "\(.*\)",$/\1/p' | head -n 1)
if [[ -z $root ]]; then
  # No root name stored (not a show, or no lanterna command): the file's own
  # name, cut to what DOS takes.
  base=$(basename "$show")
  root=$(printf '%s' "${base%.*}" | tr '[:lower:]' '[:upper:]' | tr -cd "A-Z0-9!#\$%&'()@^_\`{}~-" | cut -c 1-8)
  [[ -n $root ]] || root=SHOW
  echo "$0: $show: no root name stored in it; it runs as $root.EXE" >&2
fi
if [[ ! $root =~ ^[A-Z0-9!#$%\&\'\(\)@^_\`{}~-]{1,8}$ ]]; then
  echo "$0: $show: the root name \"$root\" is no DOS file name" >&2
  exit 1
fi
name=$root.EXE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/LPLAY"
cp "$show" "$work/c/$name"

# Headless, nobody presses a key: a show that loops gets the end-of-show
# option (X) on its last slide, in the copy only.
if [[ $headless == 1 && -n $info ]] && ! printf '%s\n' "$info" | grep -q '"options": "[^"]*X'; then
  count=$(printf '%s\n' "$info" | sed -n 's/^  "slide_count": \([0-9]*\),$/\1/p')
  options=$(printf '%s\n' "$info" | sed -n 's/^      "options": "\(.*\)",\{0,1\}$/\1/p' | tail -n 1)
  if [[ -n $count && $count -ge 1 && ${#options} -lt 5 ]]; then
    options=${options}X
    at=$((25001 + 835 * (count - 1) + 829))
    printf "\\$(printf '%03o' ${#options})%s" "$options" |
      dd of="$work/c/$name" bs=1 seek=$at conv=notrunc status=none
  fi
fi

run=$work/c/LPLAY/RUN.BAT
printf '@ECHO OFF\r\nCLS\r\nSET RC=none\r\nC:\\%s\r\n' "$name" > "$run"
for level in $(seq 0 255); do printf 'IF ERRORLEVEL %d SET RC=%d\r\n' "$level" "$level"; done >> "$run"
printf 'ECHO %%RC%%> C:\\LPLAY\\RC.TXT\r\n' >> "$run"
if [[ -f $scrdump ]]; then
  cp "$scrdump" "$work/c/LPLAY/SCRDUMP.EXE"
  printf 'C:\\LPLAY\\SCRDUMP > C:\\LPLAY\\SCREEN.TXT\r\n' >> "$run"
fi
# The credits stay until a key (PAUSE writes nothing with > NUL).
[[ $headless == 1 ]] || printf 'PAUSE > NUL\r\n' >> "$run"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
[render]
aspect=true
[cpu]
core=normal
cputype=386
cycles=fixed $cycles
[mixer]
nosound=true
[dos]
keyboardlayout=none
[autoexec]
@ECHO OFF
MOUNT C "$work/c"
C:
CALL C:\\LPLAY\\RUN.BAT
EXIT
CONF

if [[ $headless == 1 ]]; then
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1 || true
else
  dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1 || true
fi

rc=$(tr -d '\r\n ' < "$work/c/LPLAY/RC.TXT" 2> /dev/null || true)
if [[ ! $rc =~ ^[0-9]+$ ]]; then
  echo "$name did not run to its end in DOSBox (see its log below)" >&2
  cat "$work/dosbox.log" >&2
  exit 1
fi
refusal=""
if [[ -f $work/c/LPLAY/SCREEN.TXT ]]; then
  refusal=$(tr -d '\r' < "$work/c/LPLAY/SCREEN.TXT" |
    grep -E 'Lanterna aborted|NOT a standalone program|Runtime error|needs a VGA display' | head -n 3 || true)
fi
# Headless, the text screen the player left is printed (its credits).
if [[ $headless == 1 && -f $work/c/LPLAY/SCREEN.TXT ]]; then
  tr -d '\r' < "$work/c/LPLAY/SCREEN.TXT" | sed -e '/^-- attributes/,$d' -e 's/[[:space:]]*$//' -e '/^$/d' -e 's/^/| /'
fi
if [[ -n $refusal ]]; then
  echo "$name was refused by the player (exit code $rc):"
  printf '  %s\n' "$refusal"
  [[ $rc != 0 ]] || rc=1
else
  echo "$name ended with exit code $rc"
fi
exit "$rc"
