#!/usr/bin/env bash
# The Windows console edition's figures under Wine, printed for the report
# (test.sh's figures stage): start to first screen beside a trivial console
# program, the device's pause overshoot, and the cells effects_demo's script
# writes per frame beside the cells that changed. Skipped with a note when
# wine or the Windows build is missing.
#   bench/windows_figures.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$1
windows=$2
driver=$windows/tests/windows/console_driver.exe
echo
echo "=== The Windows console edition under Wine ==="
if ! command -v wine >/dev/null; then
  echo "  (skipped: wine is not installed)"
  exit 0
fi
for file in "$driver" "$windows/typing_timer/typing_timer.exe" \
  "$windows/bench/windows/windows_pause_probe.exe" "$windows/bench/windows/windows_write_probe.exe"; do
  [[ -f $file ]] || { echo "  (skipped: no $file; the windows stage builds it)"; exit 0; }
done
source "$here/../tests/windows/wine_prefix.sh"
unset DISPLAY
wine_prefix_start "$windows/wine-prefix"
trap wine_prefix_stop EXIT
work=$(mktemp -d)
trap 'wine_prefix_stop; rm -rf "$work"' EXIT

drive() { timeout 120 wine "$driver" "$@"; }
win() { winepath -w "$1"; }

# min, median, max of the numbers on standard input, one a line.
spread() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f / %.1f / %.1f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

runs=7
echo "Start to first screen, ms from CreateProcess to the screen read back, $runs runs (min / median / max),"
echo "the program started in a console it shares (the driver's), as from a shell:"
for ((i = 0; i < runs; i++)); do
  printf 'wait Wpisz\nelapsed\nkey ctrl+c\nwait_exit 10000\n' |
    drive --at-once "$(win "$windows/typing_timer/typing_timer.exe")" | sed -n 's/^@@elapsed //p'
done >"$work/typing_timer.ms"
for ((i = 0; i < runs; i++)); do
  printf 'wait Gotowe\nelapsed\nkey a\nwait_exit 10000\n' |
    drive --at-once "$(win "$windows/tests/windows/first_screen_peer.exe")" | sed -n 's/^@@elapsed //p'
done >"$work/peer.ms"
printf '  %-40s %s\n' "typing_timer.exe" "$(spread <"$work/typing_timer.ms")"
printf '  %-40s %s\n' "a trivial console program (one line)" "$(spread <"$work/peer.ms")"

echo "Pause overshoot: 200 pauses of 10 ms through the device, each from the program's call to its"
echo "return on the program's clock, microseconds late (min / median / max; below 0 would be a pause"
echo "that ended early), and the processor time the program used over them:"
printf 'wait_end\nkey space\nwait_exit 20000\n' |
  drive "$(win "$windows/bench/windows/windows_pause_probe.exe")" "$(win "$work/pauses.txt")" >/dev/null
if [[ -s $work/pauses.txt ]]; then
  awk '$1 ~ /^-?[0-9]/ { print $1 / 1000 }' "$work/pauses.txt" >"$work/pauses.us"
  early=$(awk '$1 < 0' "$work/pauses.us" | wc -l)
  late=$(awk '$1 > 1000' "$work/pauses.us" | wc -l)
  printf '  %s; %d ended early, %d more than 1 ms late; 99th percentile %.1f\n' \
    "$(spread <"$work/pauses.us")" "$early" "$late" \
    "$(sort -n "$work/pauses.us" | awk '{ v[NR] = $1 } END { print v[int(NR * 0.99)] }')"
  awk -v n="$(wc -l <"$work/pauses.us")" '$1 == "cpu" {
    printf "  processor time: %.0f us a pause (%.1f %% of its 10 ms)\n", $2 / 1000 / n, $2 / 1e5 / n
  }' "$work/pauses.txt"
else
  echo "  (the pause probe wrote nothing)"
fi

echo "effects_demo's script: cells written with WriteConsoleOutputW per frame, against the cells that changed:"
{
  echo "wait Nacisnij enter"
  echo "key Return"
  echo "wait_at 25 1 Nacisnij enter"
  echo "key Return"
  echo "wait_end"
  echo "key space"
  echo "wait_exit 20000"
} | drive "$(win "$windows/bench/windows/windows_write_probe.exe")" "$(win "$work/writes.txt")" >/dev/null
read -r _ calls _ written <"$work/writes.txt" || true
read -r _ frames _ changed < <("$linux/tests/windows/windows_check" changes '\r\r')
if [[ -n ${written-} && ${frames:-0} -gt 0 ]]; then
  awk -v calls="$calls" -v written="$written" -v frames="$frames" -v changed="$changed" 'BEGIN {
    printf "  %d frames: %.1f cells written a frame (%d in all, %.1f writes a frame), %.1f changed (%d in all)\n",
      frames, written / frames, written, calls / frames, changed / frames, changed
  }'
else
  echo "  (the write probe wrote nothing)"
fi
