#!/usr/bin/env bash
# The Windows console suite: both programs' Windows builds under Wine, each
# on a console of its own, driven by console_driver.exe (key records typed
# into the console's input, the control handler raised, every cell,
# attribute and the cursor read back), judged by windows_check with the
# screens every suite expects and by key_check with keys.tsv. The Wine
# prefix lives in WINDOWS_BUILD/wine-prefix; its server is kept up for the
# suite and stopped at the end, whatever happens. Writes OUT/results.tsv
# (tests/support/results_table.sh) and prints the table.
#   run_windows.sh LINUX_BUILD WINDOWS_BUILD OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$1
windows=$2
out=$3
check=$linux/tests/windows/windows_check
key_check=$linux/tests/key_check
driver=$windows/tests/windows/console_driver.exe
source "$here/../support/results_table.sh"
source "$here/wine_prefix.sh"
rm -rf "$out/cases"
mkdir -p "$out/cases"
results=$out/results.tsv
results_start "$results" "Windows console (Wine $(wine --version 2>/dev/null | sed 's/^wine-//')): cases" \
  "each program on a console of its own, 80x25, key records typed by the driver"

wine_prefix_start "$windows/wine-prefix"
trap wine_prefix_stop EXIT

# Runs PROGRAM (a path in the Windows build) under the driver with the
# commands on standard input; the driver's output to stdout.
drive() {
  local program=$1
  shift
  timeout 120 wine "$driver" "$(winepath -w "$program")" "$@"
}

record() {  # case, PASS or FAIL, note
  results_record "$results" windows-console 80x25 "$1" "$2" "$3"
}

judge() {  # case, note, command...
  results_judge "$results" windows-console 80x25 "$out/cases" "$@"
}

# The end of a run on a console of its own: the window as the program left
# it, kept open with a title of its own until a key, which closes it; the
# grid read again once the program has gone.
finish_commands() {
  printf '%s\n' wait_end dump title "key space" "wait_exit 10000" dump
}

# The title the program gave its kept window, from the driver's output.
kept_title() { sed -n 's/^@@kept //p' "$1"; }

# One case of typing_timer: the prompt, TEXT typed, LAST pressed, then every
# cell of the window and the exit code judged against KEYS.
typing_case() {
  local name=$1 text=$2 last=$3 keys=$4 note=$5 output=$out/cases/$1.out
  {
    echo "wait Wpisz"
    [[ -z $text ]] || echo "type $text"
    echo "$last"
    finish_commands
  } | drive "$windows/typing_timer/typing_timer.exe" >"$output" || true
  judge "$name" "$note" "$check" screen typing_timer "$keys" "$output"
}

# A program's window kept open at the end of the run CASE: its title names
# the program, a key closes it, and the exit code is then 0.
kept_window_case() {
  local name=$1 program=$2 output=$out/cases/$1.out title
  title=$(kept_title "$output")
  if [[ $title == *"$program"* ]] && grep -q '^@@exit 0' "$output"; then
    record "${program}_kept_window" PASS "title \"$title\", closed by a key"
  else
    record "${program}_kept_window" FAIL "title \"$title\", $(grep '^@@exit' "$output" | tail -n 1)"
  fi
}

# effects_demo's whole script, every window read on the way judged as a
# frame of it: the slides, the rise, the fades, the hidden cursor.
effects_demo_run() {
  local output=$out/cases/effects_demo_run.out
  {
    echo "wait Nacisnij enter"
    echo "dump"
    echo "key Return"
    # The last prompt, at the start of the last row, comes after the last fade.
    echo "frames_at 25 1 Nacisnij enter"
    echo "key Return"
    finish_commands
  } | drive "$windows/effects_demo/effects_demo.exe" >"$output" || true
  judge effects_demo_run "every frame, the fades, cursor hidden" "$check" frames effects_demo \
    '\r\r' "$output"
}

# effects_demo broken at its first prompt by the Ctrl+C key record.
effects_demo_prompt_break() {
  local output=$out/cases/effects_demo_ctrl_c.out
  { echo "wait Nacisnij enter"; echo "key ctrl+c"; finish_commands; } |
    drive "$windows/effects_demo/effects_demo.exe" >"$output" || true
  judge effects_demo_ctrl_c "at a key wait: exit 255, ^C" "$check" screen effects_demo '\x03' \
    "$output"
}

# effects_demo broken while a caption slides in: by the key record or the
# console's control handler; it ends with exit code 255 at once.
effects_demo_break() {
  local name=$1 how=$2 output=$out/cases/$1.out
  {
    echo "wait Nacisnij enter"
    echo "key Return"
    echo "wait Napis wiezdzajacy"
    echo "$how"
    finish_commands
  } | drive "$windows/effects_demo/effects_demo.exe" >"$output" || true
  judge "$name" "exit 255, ^C" "$check" break "$output"
}

# Pauses of MS milliseconds, 200 of them, timed by the program's own clock:
# none ends before its time, also where the timer wakes ahead of the end and
# the rest is slept (a pause shorter than that head start is slept whole).
pauses_never_early() {
  local ms=$1 times=$out/cases/pauses_$1ms.txt output=$out/cases/pauses_$1ms.out early
  rm -f "$times"
  # In the driver's console, as from a shell: it ends without a kept window.
  echo "wait_exit 20000" | timeout 120 wine "$driver" --at-once \
    "$(winepath -w "$windows/bench/windows/windows_pause_probe.exe")" "$(winepath -w "$times")" "$ms" \
    >"$output" || true
  early=$(awk '$1 ~ /^-?[0-9]/ && $1 < 0' "$times" 2>/dev/null | wc -l)
  if [[ -s $times ]] && grep -q '^@@exit 0' "$output" && ((early == 0)); then
    record "pauses_${ms}ms" PASS "200 pauses, none ended early"
  else
    record "pauses_${ms}ms" FAIL "$early of 200 ended early; $(grep '^@@exit' "$output" | tail -n 1)"
  fi
}

key_table() {
  local table=$here/../support/keys.tsv output=$out/cases/keys.out log=$out/cases/keys.log
  rm -f "$log"
  {
    echo "wait_file $(winepath -w "$log") ready"
    "$key_check" press "$table" windows-console - | sed 's/^/key /'
    finish_commands
  } | drive "$windows/tests/windows/key_probe.exe" "$(winepath -w "$log")" >"$output" || true
  judge keys "every key of keys.tsv" "$key_check" check "$table" windows-console - "$log"
}

# The key table typed on a real keyboard: X key events (xdotool, the
# terminals' column) into Wine's console window on a virtual X display, the
# key probe started by `wine start` on a console of its own. The Wine
# server is restarted for the display.
real_keyboard_keys() {
  local table=$here/../support/keys.tsv log=$out/cases/keys_x.log work=$out/cases/x
  mkdir -p "$work"
  rm -f "$log"
  if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    record keys_wine_window SKIP "no Xvfb or xdotool"
    return
  fi
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  local xvfb=$! window= key
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  wine_prefix_stop
  DISPLAY=":$(head -n 1 "$work/display")" wine_x_keys "$table" "$log" "$work" || true
  wine_prefix_stop
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  wine_prefix_start "$windows/wine-prefix"
  judge keys_wine_window "X key events into Wine's console window" \
    "$key_check" check "$table" terminals wine-console "$log"
}

wine_x_keys() {
  local table=$1 log=$2 work=$3 window= key
  export DISPLAY
  wine_prefix_start "$windows/wine-prefix"
  wine start "$(winepath -w "$windows/tests/windows/key_probe.exe")" "$(winepath -w "$log")" \
    >"$work/wine.log" 2>&1
  for _ in $(seq 1 300); do
    window=$(xdotool search --name key_probe 2>/dev/null | head -n 1) && [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || { echo "no console window" >&2; return 1; }
  xdotool windowfocus --sync "$window"
  for _ in $(seq 1 300); do grep -q ready "$log" 2>/dev/null && break; sleep 0.1; done
  while IFS= read -r key; do xdotool key --delay 40 "$key"; done \
    < <("$key_check" press "$table" terminals wine-console)
  # The kept window closes at a key once the probe has finished.
  for _ in $(seq 1 100); do
    [[ $(xdotool getwindowname "$window" 2>/dev/null) == *"press a key"* ]] && break
    sleep 0.1
  done
  xdotool key space
}

SECONDS=0
typing_case typing_timer_run "Ala ma psa" "key Return" 'Ala ma psa\r' "every cell, cursor shown"
kept_window_case typing_timer_run typing_timer
typing_case typing_timer_polish "ąćęłńóśźżĄ" "key Return" 'ąćęłńóśźżĄ\r' "AltGr letters"
typing_case typing_timer_backspace "abcd" "key BackSpace
key BackSpace
type xy
key Return" 'abcd\b\bxy\r' "Backspace"
typing_case typing_timer_past_limit "abcdefghijkl" "key Return" 'abcdefghijkl\r' \
  "keys past the ten"
# The break once the letters before it are shown, as a typist sees them.
typing_case typing_timer_ctrl_c "ab" "wait_at 4 4 ab
key ctrl+c" 'ab\x03' "typed: exit 255, ^C"
typing_case typing_timer_ctrl_c_event "ab" "wait_at 4 4 ab
ctrl_c" 'ab\x03' "control handler: exit 255, ^C"
key_table
for ms in 1 2 10; do pauses_never_early "$ms"; done
effects_demo_run
kept_window_case effects_demo_run effects_demo
effects_demo_prompt_break
effects_demo_break effects_demo_ctrl_c_sliding "key ctrl+c"
effects_demo_break effects_demo_ctrl_c_event_sliding "ctrl_c"
real_keyboard_keys
echo "windows: the cases took ${SECONDS} s"
"$here/../support/results_table.sh" "$results"
