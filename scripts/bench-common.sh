# What the benchmarks that watch windows share (sourced, not run):
#
#   start_xvfb NAME SIZE    starts Xvfb with one screen of SIZE (WxHxDEPTH)
#                           and exports DISPLAY; its process joins pids and
#                           its files go to $work (both the caller's)
#   find_window PATTERN     the id of the first visible window whose name
#                           matches, waiting up to 30 s
#   write_dosbox_conf FILE CYCLES FOLDER PROGRAM [RENDER-LINE...]
#                           a DOSBox configuration (svga_s3, normal core,
#                           386, cycles=CYCLES, no sound) that mounts FOLDER
#                           as C:, runs PROGRAM and exits; the lines are
#                           added to its [render] section
# SPDX-License-Identifier: GPL-3.0-or-later
start_xvfb() {
  local name=$1 size=$2
  Xvfb -displayfd 1 -screen 0 "$size" -nolisten tcp -noreset >"$work/display.txt" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '[0-9]' "$work/display.txt" 2>/dev/null && break
    sleep 0.1
  done
  DISPLAY=":$(tr -dc 0-9 <"$work/display.txt")"
  export DISPLAY
  [ "$DISPLAY" != ":" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

find_window() {
  for _ in $(seq 300); do
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

write_dosbox_conf() {
  local file=$1 cycles=$2 folder=$3 program=$4
  shift 4
  {
    printf '%s\n' '[sdl]' 'fullscreen=false' 'output=surface' 'autolock=false' 'waitonerror=false'
    printf '%s\n' '[dosbox]' 'machine=svga_s3' 'memsize=16'
    printf '%s\n' '[render]' 'frameskip=0' "$@"
    printf '%s\n' '[cpu]' 'core=normal' 'cputype=386' "cycles=$cycles"
    printf '%s\n' '[mixer]' 'nosound=true' '[speaker]' 'pcspeaker=false' '[dos]' 'keyboardlayout=none'
    printf '%s\n' '[autoexec]' '@ECHO OFF' "MOUNT C \"$folder\"" 'C:' "$program" 'EXIT'
  } >"$file"
}
