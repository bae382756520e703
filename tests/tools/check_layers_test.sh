#!/usr/bin/env bash
# The layer check on trees of one file each: it must fail on an include that
# points up or sideways, naming the file and line, and pass one that points
# down or stays in its folder.
#   check_layers_test.sh CHECKER
set -euo pipefail
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# file | its include line | "pass", or where the failure must point
cases=(
  'console/terminal/a.cpp|#include "console/sound/speaker.h"|pass'
  'console/terminal/a.cpp|#include "console/process/fault_signals.h"|pass'
  'console/web/a.cpp|#include "console/tones/square_wave.h"|pass'
  'console/protocol/a.cpp|#include "console/protocol/key_queue.h"|pass'
  'console/a.cpp|#include "console/screen.h"|pass'
  'console/sound/a.cpp|#include <alsa/asoundlib.h>|pass'
  'console/sound/a.cpp|#include "console/terminal/fault_signals.h"|console/sound/a.cpp:2:'
  'console/a.cpp|#include "console/protocol/renderer.h"|console/a.cpp:2:'
  'console/process/a.h|#include "console/short_text.h"|console/process/a.h:2:'
  'console/tones/a.h|#include "console/sound/speaker.h"|console/tones/a.h:2:'
  'console/web/a.cpp|#include "console/sound/square_wave.h"|console/web/a.cpp:2:'
  'console/terminal/a.cpp|#include "console/web/web_device.h"|console/terminal/a.cpp:2:'
  'console/sound/a.cpp|#  include   "console/terminal/terminal_mode.h"|console/sound/a.cpp:2:'
  'console/sound/a.cpp|#include "console/unknown/thing.h"|console/sound/a.cpp:2:'
  'console/unknown/a.cpp|#include "console/screen.h"|console/unknown/a.cpp:'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$entry"
  rm -rf "${tree:?}/console"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// line 1\n%s\n' "$include" >"$tree/$file"
  if output=$("$checker" "$tree" 2>&1); then
    [[ $expected == pass ]] && continue
    echo "FAIL: $file with '$include' passed; it should fail at $expected"
  elif [[ $expected == pass ]]; then
    echo "FAIL: $file with '$include' failed; it should pass. The check said: $output"
  elif [[ $output == *"$expected"* ]]; then
    continue
  else
    echo "FAIL: $file with '$include' failed, but not at $expected. The check said: $output"
  fi
  failures=$((failures + 1))
done
echo "${#cases[@]} cases, $failures failed"
((failures == 0))
