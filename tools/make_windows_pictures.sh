#!/usr/bin/env bash
# Makes the README's pictures of the Windows console edition: each program
# started by `wine start` on a console of its own, in Wine's console window
# on a virtual X display, typed at with real key events, shot into docs/.
#
#   tools/make_windows_pictures.sh [WINDOWS_BUILD]   (default: build-windows)
#
# Needs Wine, Xvfb, xdotool and ImageMagick (tools/install_deps.sh test) and
# the Windows build (./run.sh windows). The Wine prefix is the build's own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-windows}
docs=$here/docs
for program in typing_timer effects_demo; do
  [[ -f "$build/$program/$program.exe" ]] ||
    { echo "build the programs first (./run.sh windows): $build/$program/$program.exe" >&2; exit 1; }
done
source "$here/tests/windows/wine_prefix.sh"
mkdir -p "$docs"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  wine_prefix_stop
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
wine_prefix_start "$build/wine-prefix"

# Starts PROGRAM's .exe on a console of its own and gives its window the
# keyboard; sets window.
open_console() {
  local exe
  exe=$(winepath -w "$build/$1/$1.exe")
  wine start "$exe" >>"$work/wine.log" 2>&1
  window=
  for _ in $(seq 1 200); do
    window=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "$1 opened no console window" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 1  # the program's first screen
}

shoot() {
  sleep 0.5
  import -window "$window" "$docs/$1.png"
  echo "made $docs/$1.png"
}

# The key that closes the kept window, and the window gone.
close_console() {
  xdotool key space
  for _ in $(seq 1 100); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
}

# typing_timer: something typed, Enter, the result.
open_console typing_timer
xdotool type --delay 150 "Ala ma psa"
xdotool key Return
shoot windows_typing_timer
close_console typing_timer

# effects_demo: Enter, then the whole script up to its last prompt.
open_console effects_demo
xdotool key Return
sleep 6
shoot windows_effects_demo
xdotool key Return
close_console effects_demo
