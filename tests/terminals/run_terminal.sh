#!/usr/bin/env bash
# Runs both programs in one real terminal emulator on an X display, driven by
# real key events (xdotool), and judges every case with terminal_check.
#
#   run_terminal.sh TERMINAL DISPLAY_FILE BUILD_DIR OUT_DIR
#
# DISPLAY_FILE holds the X display (see xvfb_displays.sh).
# TERMINAL: xterm, urxvt, st, kitty, alacritty, gnome-terminal, konsole, or
# tmux or screen inside xterm. Each case starts the terminal anew, running a
# shell under `script`, which records the bytes the terminal was sent and the
# keys it sent back.
# The X terminals are judged by replaying that output through libvterm;
# tmux and screen by their own dump of the pane. Results go to
# OUT_DIR/results-TERMINAL.tsv, screenshots and recordings to OUT_DIR/TERMINAL/.
# Exit: 0 all passed, 1 a case failed, 77 the terminal cannot start here.
set -uo pipefail

terminal=$1
display_file=$2
build=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)
check="$build/tests/terminals/terminal_check"
key_check="$build/tests/key_check"
keys_table="$here/../support/keys.tsv"
source "$here/../support/results_table.sh"
export CASE_PROGRAMS="$build/typing_timer:$build/effects_demo:$build/tests/terminals"
unset TMUX STY
export LIBGL_ALWAYS_SOFTWARE=1  # kitty and alacritty need OpenGL; no GPU here

mkdir -p "$out/$terminal"
results="$out/results-$terminal.tsv"
results_start "$results" "real terminals: cases passed per window size" \
  "(80x25 includes the key table, Ctrl+C and Ctrl+Z/fg; - not tried at that size)" \
  "screenshots and recordings: $out/<terminal>/<case>-<size>/"
failed=0

# Seconds a step may take on a loaded machine before it is given up.
start_timeout=30
program_timeout=40

note() { printf '%s: %s\n' "$terminal" "$*"; }

# Waits until FILE has at least N lines (or, with a pattern, a line matching
# it); false on timeout.
wait_lines() {
  local file=$1 count=$2 seconds=$3
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    [[ -f "$file" ]] && (($(wc -l <"$file") >= count)) && return 0
    sleep 0.1
  done
  return 1
}
wait_text() {
  local file=$1 text=$2 seconds=$3
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    [[ -f "$file" ]] && grep -qa -- "$text" "$file" && return 0
    sleep 0.1
  done
  return 1
}

# Opens TERMINAL at COLUMNS x ROWS, or at its own size with "default" for
# both, running the rest of the arguments; run in the background, it becomes
# the terminal's process (for GNOME Terminal, a client that lasts as long as
# the command). tmux's pane is one row shorter than its window (the status
# line).
launch() {
  local columns=$1 rows=$2
  shift 2
  case $terminal in
    xterm) exec xterm -geometry "${columns}x${rows}+0+0" -e "$@" ;;
    urxvt) exec urxvt -geometry "${columns}x${rows}+0+0" -e "$@" ;;
    st) exec stterm -g "${columns}x${rows}+0+0" -e "$@" ;;
    kitty) exec kitty --config NONE -o remember_window_size=no -o "initial_window_width=${columns}c" \
             -o "initial_window_height=${rows}c" "$@" ;;
    # No IPC socket: one left behind by an earlier alacritty of the same display
    # and pid makes it show a warning bar, which takes rows from the window.
    alacritty) exec alacritty --config-file /dev/null -o ipc_socket=false \
                 -o "window.dimensions.columns=$columns" -o "window.dimensions.lines=$rows" -e "$@" ;;
    tmux) exec xterm -geometry "${columns}x$((rows + 1))+0+0" -e \
            tmux -L "$tmux_socket" -f "$here/tmux.conf" new-session "$@" ;;
    screen) exec xterm -geometry "${columns}x${rows}+0+0" -e \
              screen -S "$screen_session" -c "$here/screenrc" "$@" ;;
    gnome-terminal)
      local geometry=()
      [[ $columns == default ]] || geometry=("--geometry=${columns}x${rows}+0+0")
      exec gnome-terminal --wait "${geometry[@]}" -- "${pid_writer[@]}" "$@" ;;
    # Konsole keeps the last window's size in konsolerc and opens the next
    # one at that size whatever -p says: each window a configuration of its own.
    konsole)
      local properties=()
      [[ $columns == default ]] || properties=(-p "TerminalColumns=$columns" -p "TerminalRows=$rows")
      rm -rf "$session/konsole-config" && mkdir -p "$session/konsole-config"
      XDG_CONFIG_HOME=$session/konsole-config exec konsole --separate "${properties[@]}" \
        -e "${pid_writer[@]}" "$@" ;;
  esac
}
tmux_socket="terminal-suite-$$"
screen_session="terminal-suite-$$"

# GNOME Terminal and Konsole run the command with its pid written down
# first: GNOME Terminal's window is not this script's child, and `script`
# ignores the hangup that closing a window sends, so the command is ended by
# its pid instead.
command_pid_file="$out/$terminal/command.pid"
pid_writer=()
case $terminal in
  gnome-terminal|konsole) pid_writer=(sh -c 'echo $$ >"$0" && exec "$@"' "$command_pid_file") ;;
esac

# The terminal's window, none if it has not opened (yet). GNOME Terminal's
# belongs to gnome-terminal-server, started by D-Bus, and goes by its class.
terminal_window() {
  case $terminal in
    gnome-terminal) xdotool search --onlyvisible --class gnome-terminal-server ;;
    *) xdotool search --onlyvisible --pid "$terminal_pid" ;;
  esac 2>/dev/null | head -n 1
}

# Closes the terminal started last, whose process is $terminal_pid, and
# waits for its window to go, so that the next case's window is the only one.
end_terminal() {
  [[ -s $command_pid_file ]] && kill "$(cat "$command_pid_file")" 2>/dev/null
  # Konsole keeps a window whose command was killed open, saying so.
  kill "$terminal_pid" 2>/dev/null
  wait "$terminal_pid" 2>/dev/null
  local deadline=$((SECONDS + start_timeout))
  while ((SECONDS < deadline)) && [[ -n $(terminal_window) ]]; do sleep 0.1; done
  rm -f "$command_pid_file"
}

# Can the terminal open a window here at all?
can_start() {
  local dir="$out/$terminal/start"
  rm -rf "$dir" && mkdir -p "$dir"
  launch 80 25 sh -c "touch '$dir/started'; sleep 2" >"$dir/terminal.log" 2>&1 &
  terminal_pid=$!
  local deadline=$((SECONDS + start_timeout))
  while ((SECONDS < deadline)) && [[ ! -f "$dir/started" ]]; do
    kill -0 "$terminal_pid" 2>/dev/null || break
    sleep 0.2
  done
  end_terminal
  close_multiplexer
  [[ -f "$dir/started" ]]
}

close_multiplexer() {
  case $terminal in
    tmux) tmux -L "$tmux_socket" kill-server 2>/dev/null ;;
    screen) screen -S "$screen_session" -X quit >/dev/null 2>&1 ;;
  esac
  return 0
}

record() {  # case size result note
  results_record "$results" "$terminal" "$2" "$1" "$3" "$4"
  [[ $3 == FAIL ]] && failed=1
  return 0
}

# A case's SIZE is COLUMNSxROWS, or default:COLUMNSxROWS for a window opened
# without a size, which must come up at the terminal's own COLUMNSxROWS.
window_size() { echo "${1#default:}"; }

# Opens case NAME at SIZE: the terminal with a shell in it, COMMAND typed
# at its prompt, then a wait for READY_TEXT in the case's file READY_FILE
# (the terminal's output unless named). Without a prompt the case has
# failed: recorded, the terminal closed, false returned.
open_case() {
  local name=$1 size=$2 command=$3 ready_text=$4 ready_file=${5:-output}
  if ! start_case_shell "$name" "$size"; then
    record "$name" "$size" FAIL "no shell prompt"
    close_case
    return 1
  fi
  run_command "$command"
  wait_text "$case_dir/$ready_file" "$ready_text" "$start_timeout"
  return 0
}

# Starts the case's terminal with a shell in it and waits for its prompt.
start_case_shell() {
  local name=$1 size=$2 window_size
  window_size=$(window_size "$size")
  local columns=${window_size%x*} rows=${window_size#*x}
  [[ $size == default:* ]] && columns=default rows=default
  case_dir="$out/$terminal/$name-${size/:/-}"
  rm -rf "$case_dir" && mkdir -p "$case_dir"
  export CASE_DIR=$case_dir
  launch "$columns" "$rows" script -q -f -O "$case_dir/output" -I "$case_dir/input" \
    -c "bash --noprofile --rcfile '$here/case_shell.rc' -i" >"$case_dir/terminal.log" 2>&1 &
  terminal_pid=$!
  wait_lines "$case_dir/exits" 1 "$start_timeout" || return 1
  # There is no window manager to give the window the focus; some terminals
  # see no modifier keys without it.
  local window
  window=$(terminal_window)
  [[ -n $window ]] && xdotool windowfocus --sync "$window"
  xdotool mousemove 40 40
  sleep 0.3
}

# Types a command line into the case's shell.
run_command() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}

close_case() {
  sleep 0.5
  # What the terminal was sent up to now; closing it makes the shell say more.
  cp "$case_dir/output" "$case_dir/shown" 2>/dev/null
  # The terminal's own window; the whole display if it cannot be found.
  local window
  window=$(terminal_window)
  import -window "${window:-root}" "$case_dir/screenshot.png" 2>>"$case_dir/terminal.log"
  case $terminal in
    tmux) tmux -L "$tmux_socket" capture-pane -p -e -N >"$case_dir/dump" 2>>"$case_dir/terminal.log" ;;
    screen)
      screen -S "$screen_session" -X hardcopy "$case_dir/dump" >>"$case_dir/terminal.log" 2>&1
      sleep 0.5 ;;
  esac
  end_terminal
  close_multiplexer
}

# Judges the screen of a finished case: KEYS as terminal_check reads them.
judge_screen() {
  local name=$1 size=$2 program=$3 keys=$4 window_size
  window_size=$(window_size "$size")
  local columns=${window_size%x*} rows=${window_size#*x}
  local shown_size
  shown_size=$(cat "$case_dir/size" 2>/dev/null)
  if [[ $shown_size != "$window_size" ]]; then
    record "$name" "$size" FAIL "the window is ${shown_size:-of no size}, not $window_size"
    return
  fi
  local exit_code
  exit_code=$(tail -n 1 "$case_dir/exits")
  local capture=("$case_dir/shown")
  case $terminal in
    tmux) capture=("$case_dir/dump" --lines) ;;
    screen) capture=("$case_dir/dump" --lines --text-only) ;;
  esac
  if "$check" screen "$program" "$keys" "$columns" "$rows" "${capture[@]:0:1}" "$exit_code" \
      "${capture[@]:1}" >"$case_dir/check.txt" 2>&1; then
    record "$name" "$size" PASS ""
  else
    record "$name" "$size" FAIL "see $case_dir/check.txt"
    sed 's/^/    /' "$case_dir/check.txt"
  fi
}

# typing_timer: type abc, take c back, type d, Enter.
case_typing_timer() {
  local size=$1
  open_case typing_timer "$size" typing_timer "Wpisz cos" || return
  xdotool type --delay 80 abc
  xdotool key --delay 80 BackSpace d Return
  wait_lines "$case_dir/exits" 2 "$program_timeout" || note "typing_timer did not end"
  close_case
  judge_screen typing_timer "$size" typing_timer 'abc\bd\r'
}

# effects_demo: ab and Enter at the first prompt, the whole script, xy and
# Enter at the last. Keys typed ahead wait, so the last ones may come early.
case_effects_demo() {
  local size=$1
  open_case effects_demo "$size" effects_demo "Nacisnij enter" || return
  xdotool type --delay 80 ab
  xdotool key Return
  sleep 5
  xdotool type --delay 80 xy
  xdotool key Return
  wait_lines "$case_dir/exits" 2 "$program_timeout" || note "effects_demo did not end"
  close_case
  judge_screen effects_demo "$size" effects_demo 'ab\rxy\r'
}

# Ctrl+C in typing_timer's field: "^C", a line end, exit 255.
case_break() {
  open_case ctrl_c 80x25 typing_timer "Wpisz cos" || return
  xdotool type --delay 80 ab
  xdotool key ctrl+c
  wait_lines "$case_dir/exits" 2 "$program_timeout" || note "typing_timer did not end"
  close_case
  judge_screen ctrl_c 80x25 typing_timer 'ab\x03'
}

# Ctrl+Z during effects_demo's script, fg from the shell, then the script
# plays on to its end.
case_suspend() {
  open_case ctrl_z 80x25 effects_demo "Nacisnij enter" || return
  xdotool key Return
  sleep 0.7
  xdotool key ctrl+z
  if ! wait_lines "$case_dir/exits" 2 "$program_timeout" || [[ $(tail -n 1 "$case_dir/exits") != 148 ]]; then
    close_case
    record ctrl_z 80x25 FAIL "Ctrl+Z did not stop the program (exit statuses: $(tr '\n' ' ' <"$case_dir/exits"))"
    return
  fi
  sleep 0.5
  run_command fg
  sleep 5
  xdotool key Return
  wait_lines "$case_dir/exits" 3 "$program_timeout" || note "effects_demo did not end after fg"
  close_case
  judge_screen ctrl_z 80x25 effects_demo '\r\r'
}

# Every key of the table, each followed by Ctrl+\, read by the key probe.
case_keys() {
  # The probe's log in the case's folder, which the case's shell knows.
  open_case keys 80x25 'key_probe "$CASE_DIR/probe"' ready probe || return
  local keys
  mapfile -t keys < <("$key_check" press "$keys_table" terminals "$terminal")
  # Far enough apart that no terminal or decoder takes two keys for one.
  xdotool key --delay 120 "${keys[@]}"
  wait_lines "$case_dir/exits" 2 "$program_timeout" || note "key_probe did not end"
  close_case
  if "$key_check" check "$keys_table" terminals "$terminal" "$case_dir/probe" "$case_dir/input" \
      >"$case_dir/check.txt" 2>&1; then
    # The keys the terminal kept for itself, for the closing table to list.
    record keys 80x25 PASS "$(grep '^kept: ' "$case_dir/check.txt")"
  else
    record keys 80x25 FAIL "see $case_dir/check.txt"
  fi
  sed 's/^/    /' "$case_dir/check.txt"
}

# The window sizes: the desktop terminals at the usual two and at their own
# size, the others at the usual two, a larger and a smaller one.
declare -A own_size=([gnome-terminal]=80x24 [konsole]=110x28)
sizes=(80x25 80x24 100x30 60x20)
[[ -v "own_size[$terminal]" ]] && sizes=(80x25 80x24 "default:${own_size[$terminal]}")

skip_all() {
  for size in "${sizes[@]}"; do record all "$size" SKIP "$1"; done
  exit 77
}

# GNOME Terminal and Konsole as on a desktop: a D-Bus session bus of their
# own on this display (which services it starts inherit), a UTF-8 locale
# (gnome-terminal-server refuses any other), and settings, caches and
# runtime files in a fresh folder, not the user's. The folder's path is
# short, as sockets are made in it.
start_desktop_session() {
  session=$(mktemp -d /tmp/terminal-session.XXXXXX) || return 1
  trap end_desktop_session EXIT
  mkdir -m 700 "$session/runtime"
  export XDG_RUNTIME_DIR=$session/runtime XDG_CONFIG_HOME=$session/config
  export XDG_DATA_HOME=$session/data XDG_CACHE_HOME=$session/cache
  export LC_ALL=C.UTF-8
  export NO_AT_BRIDGE=1  # no accessibility bus
  local bus
  bus=$(dbus-launch --sh-syntax) || return 1
  eval "$bus"
}
end_desktop_session() {
  [[ -n ${DBUS_SESSION_BUS_PID:-} ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$session"
}

declare -A commands=([xterm]=xterm [urxvt]=urxvt [st]=stterm [kitty]=kitty [alacritty]=alacritty
                     [tmux]="xterm tmux" [screen]="xterm screen"
                     [gnome-terminal]="gnome-terminal dbus-launch" [konsole]="konsole dbus-launch")
for command in ${commands[$terminal]} xdotool script import; do
  command -v "$command" >/dev/null || skip_all "$command is not installed"
done
[[ -s $display_file ]] || skip_all "no X display (Xvfb did not start, see $(dirname "$display_file"))"
export DISPLAY=$(cat "$display_file")
if [[ -v "own_size[$terminal]" ]] && ! start_desktop_session; then
  skip_all "no D-Bus session bus (dbus-launch failed)"
fi

if ! can_start; then
  reason=$(tail -n 3 "$out/$terminal/start/terminal.log" | tr '\n' ' ')
  skip_all "does not start here: ${reason:-no window within ${start_timeout} s}"
fi

# CASES (e.g. "keys ctrl_z") runs only those cases.
wanted() { [[ -z ${CASES:-} || " $CASES " == *" $1 "* ]]; }
for size in "${sizes[@]}"; do
  wanted typing_timer && case_typing_timer "$size"
  wanted effects_demo && case_effects_demo "$size"
done
wanted ctrl_c && case_break
wanted ctrl_z && case_suspend
wanted keys && case_keys
note "recordings and screenshots in $out/$terminal"
exit "$failed"
