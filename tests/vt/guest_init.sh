#!/bin/busybox sh
# /init of the Linux-console suite's initramfs. Takes commands, one shell line
# each, on the serial port (the kernel console) and ends each one's output
# with "@@end STATUS". The programs run on tty1, the VT the screen shows.
/bin/busybox --install -s /bin
export PATH=/bin:/progs
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# No kernel message may land on a screen under test.
dmesg -n 1
stty -echo
insmod /modules/evdev.ko
insmod /modules/pcspkr.ko

# A Latin-2 font with its Unicode table, so that every glyph of the screens
# has a place in the font (the VGA font lacks the Polish letters).
loadfont </fonts/lat2u-16.psf
# The VT keeps the Unicode screen once /dev/vcsu1 has been read.
cat /dev/vcsu1 >/dev/null

speaker_event() {
  for device in /sys/class/input/event*; do
    if grep -q "PC Speaker" "$device/device/name"; then
      echo "/dev/input/${device##*/}"
      return
    fi
  done
}
speaker=$(speaker_event)

# The speaker's node as udev names it; without it the programs use the
# console tone ioctl.
speaker_node() {
  mkdir -p /dev/input/by-path
  case $1 in
    on) ln -sf "../${speaker##*/}" /dev/input/by-path/platform-pcspkr-event-spkr ;;
    off) rm -f /dev/input/by-path/platform-pcspkr-event-spkr ;;
  esac
}
speaker_node on

# A blank tty1 in its default colours with the cursor shown, for the next case.
reset_vt() {
  printf '\033[0m\033[?25h\033[H\033[2J' >/dev/tty1
}

start() {
  setsid -c "$@" </dev/tty1 >/dev/tty1 2>&1 &
  program=$!
}

# Polls the screen's characters (one byte a cell) for a text.
wait_text() {
  tries=0
  until grep -qF "$1" /dev/vcs1; do
    tries=$((tries + 1))
    [ $tries -lt 1500 ] || return 1
    usleep 20000
  done
}

# Polls for a text at a row and column of the screen.
wait_text_at() {
  offset=$((($1 - 1) * 80 + $2 - 1))
  tries=0
  until [ "$(dd if=/dev/vcs1 bs=1 skip=$offset count=${#3} 2>/dev/null)" = "$3" ]; do
    tries=$((tries + 1))
    [ $tries -lt 1500 ] || return 1
    usleep 20000
  done
}

wait_exit() {
  wait "$program"
  echo "exit $?"
}

# One CRTC register of the VGA: its index to port 0x3D4, its value from 0x3D5.
crtc() {
  printf "\\$(printf %o "$1")" | dd of=/dev/port bs=1 seek=980 count=1 conv=notrunc 2>/dev/null
  dd if=/dev/port bs=1 skip=981 count=1 2>/dev/null | od -An -tu1 | tr -d ' '
}

# The screen: attributes and glyph codes, the Unicode glyphs, and the
# cursor's start, end and maximum scan line registers.
dump_screen() {
  echo "@@vcsa"
  base64 /dev/vcsa1
  echo "@@vcsu"
  base64 /dev/vcsu1
  echo "@@cursor $(crtc 10) $(crtc 11) $(crtc 9)"
}

# The speaker's events while a case runs, as the driver sees them.
record_tones() {
  cat "$speaker" >/tmp/tones &
  recorder=$!
}
dump_tones() {
  kill "$recorder"
  wait "$recorder"
  echo "@@tones"
  base64 /tmp/tones
}

# Whether the PC speaker sounds: port 0x61 has the timer's gate (bit 0) and
# the speaker's data (bit 1) on. The kernel uses the gate alone to time
# itself now and then, which makes no sound.
speaker_sounds() {
  if [ $(($(dd if=/dev/port bs=1 skip=97 count=1 2>/dev/null | od -An -tu1) & 3)) -eq 3 ]; then
    echo on
  else
    echo off
  fi
}

# Sends SIGNAL to the program DELAY microseconds after the speaker starts
# sounding; then its exit status and whether the speaker sounds once it has
# gone.
end_mid_tone() {
  tries=0
  until [ "$(speaker_sounds)" = on ]; do
    tries=$((tries + 1))
    [ $tries -lt 20000 ] || return 1
  done
  usleep "$2"
  kill -"$1" "$program"
  wait "$program"
  echo "exit $? speaker $(speaker_sounds)"
}

# The input devices a running program holds open.
open_inputs() {
  ls -l /proc/"$program"/fd | grep -o '/dev/input/[a-z0-9]*' || true
}

echo "@@ready"
while IFS= read -r line; do
  eval "$line"
  echo "@@end $?"
done
poweroff -f
