#!/usr/bin/env bash
# The Linux-console suite: both programs on the VT of Debian's kernel in QEMU
# (VGA text mode, TCG), keys typed on the emulated PS/2 keyboard through QMP
# send-key, the guest driven over its serial port (guest_init.sh), the screen
# read from /dev/vcsa1 and /dev/vcsu1 and the cursor from the VGA registers,
# the clicks from the emulated PC speaker's output. Each group of cases is one
# boot. Writes OUT/results.tsv (tests/support/results_table.sh) and prints
# the table.
#   run_vt.sh BUILD OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
out=$2
check=$build/tests/vt/vt_check
key_check=$build/tests/key_check
source "$here/../support/results_table.sh"
rm -rf "$out/cases"
mkdir -p "$out/cases"
results=$out/results.tsv
results_start "$results" "Linux console (kernel VT in QEMU): cases"

"$here/make_guest.sh" "$out/guest" "$build/typing_timer/typing_timer" \
  "$build/effects_demo/effects_demo" "$build/tests/terminals/key_probe"

qemu_pid=
trap '[[ -z $qemu_pid ]] || kill "$qemu_pid" 2>/dev/null || true' EXIT

# Boots the guest with its serial port on fds 3 (in) and 4 (out) and QMP on
# 5 and 6; the PC speaker's output goes to DIR/speaker.wav.
boot() {
  local dir=$1
  mkdir -p "$dir"
  rm -f "$dir"/{serial,qmp}.{in,out}
  mkfifo "$dir"/{serial,qmp}.{in,out}
  qemu-system-x86_64 -accel tcg -m 256 -vga std -display none -nic none -no-reboot \
    -kernel "$out/guest/vmlinuz" -initrd "$out/guest/initramfs.gz" \
    -append "console=ttyS0 quiet panic=-1" \
    -chardev pipe,id=serial,path="$dir/serial" -serial chardev:serial \
    -chardev pipe,id=qmp,path="$dir/qmp" -mon chardev=qmp,mode=control \
    -audiodev wav,id=speaker,path="$dir/speaker.wav",out.channels=1 \
    -machine pcspk-audiodev=speaker </dev/null >"$dir/qemu.log" 2>&1 &
  qemu_pid=$!
  exec 3>"$dir/serial.in" 4<"$dir/serial.out" 5>"$dir/qmp.in" 6<"$dir/qmp.out"
  local line
  until [[ ${line-} == *@@ready* ]]; do
    IFS= read -r -t 120 line <&4 || { echo "the guest did not start" >&2; return 1; }
  done
  qmp '{"execute":"qmp_capabilities"}'
}

# Quits QEMU, which closes the speaker's recording.
halt() {
  qmp '{"execute":"quit"}' || true
  wait "$qemu_pid" || true
  qemu_pid=
  exec 3>&- 4<&- 5>&- 6<&-
}

# Sends one QMP command and waits for its answer.
qmp() {
  local line
  echo "$1" >&5
  while IFS= read -r -t 30 line <&6; do
    [[ $line == *'"return"'* ]] && return 0
    [[ $line == *'"error"'* ]] && { echo "QMP: $line" >&2; return 1; }
  done
  return 1
}

# Runs a shell line in the guest; its output to stdout, its status returned.
guest() {
  guest_start "$1"
  guest_answer "$1"
}
guest_start() { echo "$1" >&3; }
guest_answer() {
  local line
  while IFS= read -r -t 90 line <&4; do
    line=${line%$'\r'}
    if [[ $line == "@@end "* ]]; then return "${line#@@end }"; fi
    echo "$line"
  done
  echo "no answer from the guest to: $1" >&2
  return 124
}

# Presses keys together, as QEMU's key names joined by "+" (ctrl+c, alt_r+a).
press() {
  local keys="" name
  for name in ${1//+/ }; do keys+="${keys:+,}{\"type\":\"qcode\",\"data\":\"$name\"}"; done
  qmp "{\"execute\":\"send-key\",\"arguments\":{\"keys\":[$keys],\"hold-time\":50}}"
}

# The keys that type a text: ASCII letters and digits, space, and the Polish
# letters as the pl keymap puts them under AltGr.
declare -A polish_keys=(
  [ą]=alt_r+a [ć]=alt_r+c [ę]=alt_r+e [ł]=alt_r+l [ń]=alt_r+n [ó]=alt_r+o
  [ś]=alt_r+s [ź]=alt_r+x [ż]=alt_r+z [Ą]=shift+alt_r+a [Ł]=shift+alt_r+l
)
type_text() {
  local text=$1 i c
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [a-z0-9]) press "$c" ;;
      [A-Z]) press "shift+${c,,}" ;;
      ' ') press spc ;;
      *) press "${polish_keys[$c]}" ;;
    esac
  done
}

record() {  # case, PASS or FAIL, note
  results_record "$results" linux-console 80x25 "$1" "$2" "$3"
}

judge() {  # case, note, command...
  results_judge "$results" linux-console 80x25 "$out/cases" "$@"
}

# The guest's dump_screen output split into the files vt_check reads.
split_dump() {
  local dump=$1 prefix=$2
  awk '/^@@vcsa/ { part = "vcsa"; next } /^@@vcsu/ { part = "vcsu"; next } /^@@/ { part = ""; next }
       part { print > (prefix "." part ".b64") }' prefix="$prefix" "$dump"
  base64 -d "$prefix.vcsa.b64" >"$prefix.vcsa"
  base64 -d "$prefix.vcsu.b64" >"$prefix.vcsu"
  sed -n 's/^@@cursor //p' "$dump"
}

# One whole run: start, keys (KEYS as vt_check reads them, TEXT typed before
# the last key LAST), then every cell of the final screen and the exit code.
screen_case() {
  local name=$1 program=$2 wait_for=$3 text=$4 last=$5 keys=$6 note=$7
  local dir=$out/cases/$name
  mkdir -p "$dir"
  guest "reset_vt; start $program; wait_text '$wait_for'" >"$dir/start.txt" || {
    record "$name" FAIL "never showed \"$wait_for\""
    return
  }
  type_text "$text"
  press "$last"
  local code cursor
  code=$(guest wait_exit | sed -n 's/^exit //p')
  guest dump_screen >"$dir/dump.txt"
  cursor=$(split_dump "$dir/dump.txt" "$dir/screen")
  judge "$name" "$note" "$check" screen "$program" "$keys" "$dir/screen.vcsa" \
    "$dir/screen.vcsu" "$cursor" "${code:-none}"
}

effects_demo_run() {
  local name=effects_demo_run dir=$out/cases/effects_demo_run
  mkdir -p "$dir"
  guest "reset_vt; start effects_demo; wait_text 'Nacisnij enter'" >"$dir/start.txt" || {
    record "$name" FAIL "never showed its first prompt"
    return
  }
  press ret
  # The last prompt, at the start of the last row, comes after the last fade.
  guest "wait_text_at 25 1 'Nacisnij enter'" >/dev/null
  press ret
  local code cursor
  code=$(guest wait_exit | sed -n 's/^exit //p')
  guest dump_screen >"$dir/dump.txt"
  cursor=$(split_dump "$dir/dump.txt" "$dir/screen")
  judge "$name" "every cell, the fades' black, cursor hidden" "$check" screen effects_demo \
    '\r\r' "$dir/screen.vcsa" "$dir/screen.vcsu" "$cursor" "${code:-none}"
}

key_table() {
  local table=$here/../support/keys.tsv dir=$out/cases/keys key
  mkdir -p "$dir"
  guest "reset_vt; start key_probe /tmp/keys.log; until grep -q ready /tmp/keys.log; do usleep 20000; done" \
    >/dev/null
  while IFS= read -r key; do press "$key"; done < <("$key_check" press "$table" linux-console -)
  guest wait_exit >/dev/null
  guest "cat /tmp/keys.log" >"$dir/probe.txt"
  judge keys "every key of keys.tsv" "$key_check" check "$table" linux-console - "$dir/probe.txt"
}

# typing_timer with the speaker's device node there or not: which output it
# holds open while it runs, and what the emulated speaker played.
click_case() {
  local name=$1 node=$2 dir=$out/cases/$1
  mkdir -p "$dir"
  boot "$dir"
  guest "speaker_node $node; reset_vt; start typing_timer; wait_text Wpisz" >/dev/null
  type_text abc
  guest "wait_text abc; open_inputs" >"$dir/open.txt" || true
  press ret
  guest wait_exit >/dev/null
  halt
  local path="console tone ioctl, no input device open"
  [[ -s $dir/open.txt ]] && path="PC-speaker input device $(cat "$dir/open.txt") open"
  local want_open=no
  [[ $node == on ]] && want_open=yes
  if [[ $([[ -s $dir/open.txt ]] && echo yes || echo no) != "$want_open" ]]; then
    record "$name" FAIL "$path"
    return
  fi
  judge "$name" "$path" "$check" tones "$dir/speaker.wav" 3
}

# A signal that ends typing_timer while the speaker sounds a click, with
# the speaker's node there or not: once the program has gone, the speaker
# is silent. (SIGINT is not sent: the guest's shell starts its background
# jobs with SIGINT ignored, and the program keeps it so.) The guest starts watching the speaker before the keys are
# typed; ten keys typed ahead make clicks for about 400 ms.
signal_mid_click_case() {
  local signal=$1 code=$2 node=$3 delay=$4
  local name="${signal}_mid_click_${node/on/input_device}"
  name=${name/off/tone_ioctl}_${delay}us
  local dir=$out/cases/$name answer
  mkdir -p "$dir"
  guest "speaker_node $node; reset_vt; start typing_timer; wait_text Wpisz" >/dev/null
  guest_start "end_mid_tone $signal $delay"
  type_text abcdefghij
  # The last line: the guest's shell may say "Terminated" first.
  answer=$(guest_answer "end_mid_tone" | tail -n 1) || true
  echo "$answer" >"$dir/answer.txt"
  if [[ $answer == "exit $code speaker off" ]]; then
    record "$name" PASS "exit $code, speaker off"
  else
    record "$name" FAIL "${answer:-no tone seen}"
  fi
}

SECONDS=0
boot "$out/cases/screens"
screen_case typing_timer_run typing_timer Wpisz "Ala ma psa" ret 'Ala ma psa\r' \
  "every cell, cursor shown"
key_table
guest "loadkmap </keymaps/pl.bmap" >/dev/null
screen_case typing_timer_polish typing_timer Wpisz "ąćęłńóśźżĄ" ret 'ąćęłńóśźżĄ\r' \
  "pl keymap, AltGr letters"
screen_case typing_timer_ctrl_c typing_timer Wpisz "ab" ctrl+c 'ab\x03' "exit 255, ^C"
screen_case effects_demo_ctrl_c effects_demo "Nacisnij enter" "" ctrl+c '\x03' "exit 255"
effects_demo_run
halt
click_case click_input_device on
click_case click_tone_ioctl off
boot "$out/cases/signals"
for node in on off; do
  for delay in 0 15000 30000; do
    signal_mid_click_case TERM 143 "$node" "$delay"
    signal_mid_click_case HUP 129 "$node" "$delay"
  done
done
halt
echo "vt: the cases took ${SECONDS} s"
"$here/../support/results_table.sh" "$results"
