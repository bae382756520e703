#!/usr/bin/env bash
# The Windows speaker's clicks under Wine, recorded from a private PulseAudio
# server: builds click_player.exe and typing_timer.exe in a build folder
# configured for Windows and the recording side (wine_click_tests) in a Linux
# one, and runs them with a
# Wine prefix inside the Windows build folder. Stops that prefix's Wine server
# at the end.
#   tests/windows/click_check.sh WINDOWS_BUILD [LINUX_BUILD]   (default: build-gcc/)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
[[ $# -ge 1 ]] || { echo "usage: $0 WINDOWS_BUILD [LINUX_BUILD]" >&2; exit 2; }
windows_build=$(realpath "$1")
linux_build=$(realpath "${2:-$here/build-gcc}")
jobs=${JOBS:-6}

cmake --build "$windows_build" -j "$jobs" --target click_player typing_timer
cmake --build "$linux_build" -j "$jobs" --target wine_click_tests

export WINEPREFIX=$windows_build/wine-prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the prefix needs neither, and would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
# A server kept up between the runs spares each its start (it answers 2 when
# one is up already); the first run makes the prefix, in some seconds.
mkdir -p "$WINEPREFIX"
wineserver -p || [[ $? == 2 ]]
wine wineboot --init >/dev/null 2>&1

WINE_CLICK_PLAYER=$windows_build/tests/windows/click_player.exe \
  WINE_TYPING_TIMER=$windows_build/typing_timer/typing_timer.exe \
  "$linux_build/tests/wine_click_tests"
