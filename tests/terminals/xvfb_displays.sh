#!/usr/bin/env bash
# Starts and stops the X servers the terminal suite runs on, one for each
# terminal so that they run side by side.
#
#   xvfb_displays.sh start DIR TERMINAL...   writes DIR/display-TERMINAL
#   xvfb_displays.sh stop DIR
#
# Without Xvfb it writes no display, and each terminal's run skips.
set -euo pipefail
action=$1
dir=$2
shift 2
mkdir -p "$dir"

case $action in
  start)
    rm -f "$dir"/display-* "$dir"/xvfb-*.pid "$dir"/results-*.tsv
    if ! command -v Xvfb >/dev/null; then
      echo "Xvfb is not installed: the terminal suite skips" >&2
      exit 0
    fi
    for terminal in "$@"; do
      # -displayfd: the server picks a free display and says which.
      Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$dir/display-$terminal.tmp" \
        2>"$dir/xvfb-$terminal.log" &
      echo $! >"$dir/xvfb-$terminal.pid"
      for _ in $(seq 1 100); do
        [[ -s "$dir/display-$terminal.tmp" ]] && break
        sleep 0.1
      done
      if [[ -s "$dir/display-$terminal.tmp" ]]; then
        echo ":$(head -n 1 "$dir/display-$terminal.tmp")" >"$dir/display-$terminal"
        echo "Xvfb for $terminal on $(cat "$dir/display-$terminal")"
      else
        echo "Xvfb for $terminal did not start: $(tail -n 2 "$dir/xvfb-$terminal.log")" >&2
      fi
      rm -f "$dir/display-$terminal.tmp"
    done
    ;;
  stop)
    for pidfile in "$dir"/xvfb-*.pid; do
      [[ -f $pidfile ]] || continue
      kill "$(cat "$pidfile")" 2>/dev/null || true
      rm -f "$pidfile"
    done
    rm -f "$dir"/display-*
    ;;
esac
