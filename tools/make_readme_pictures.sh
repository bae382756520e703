#!/usr/bin/env bash
# Makes the README's pictures: each program in a real xterm (80x25) on a
# virtual X display, typed at with real key events, shot into docs/.
#
#   tools/make_readme_pictures.sh [BUILD_DIR]   (default: build-gcc)
#
# Needs Xvfb, xterm, xdotool and ImageMagick (tools/install_deps.sh test).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-gcc}
docs=$here/docs
for program in typing_timer effects_demo; do
  [[ -x "$build/$program/$program" ]] || { echo "build the programs first: $build/$program/$program" >&2; exit 1; }
done
mkdir -p "$docs"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# Opens xterm running PROGRAM, its window kept open after the program ends,
# and gives it the keyboard; sets xterm_pid and window.
open_xterm() {
  xterm -hold -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 11 -e "$1" 2>>"$work/xterm.log" &
  xterm_pid=$!
  window=
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --pid "$xterm_pid" 2>/dev/null | head -n 1) && [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "xterm did not open a window" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 1  # the program's first screen
}

shoot() {
  sleep 0.5
  import -window "$window" "$docs/$1.png"
  echo "made $docs/$1.png"
}

close_xterm() {
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null || true
}

# typing_timer: something typed, Enter, the result.
open_xterm "$build/typing_timer/typing_timer"
xdotool type --delay 150 "Ala ma psa"
xdotool key Return
shoot typing_timer
close_xterm

# effects_demo: Enter, then the whole script up to its last prompt.
open_xterm "$build/effects_demo/effects_demo"
xdotool key Return
sleep 6
shoot effects_demo
xdotool key Return
close_xterm
