# What the benchmarks that watch windows share (sourced, not run):
#
#   start_xvfb NAME SIZE    starts Xvfb with one screen of SIZE (WxHxDEPTH)
#                           and exports DISPLAY; its process joins pids and
#                           its files go to $work (both the caller's)
#   find_window PATTERN     the id of the first visible window whose name
#                           matches, waiting up to 30 s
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
