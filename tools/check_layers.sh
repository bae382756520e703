#!/usr/bin/env bash
# Checks that every `#include "console/..."` in console/ points down the
# layers: each folder of console/ is a library (console/CMakeLists.txt) that
# may include its own files and those of the folders the table puts below
# it, nothing else. Prints each include the table forbids, as FILE:LINE, and
# fails.
#   tools/check_layers.sh [SOURCE_TREE]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Each folder of console/ ("." is console/ itself) and the folders below it,
# which it may include.
declare -A below=(
  [.]=""                                       # the model, free of any host
  [process]=""                                 # signals: facts of the whole process
  [tones]="."                                  # the speaker's tone as numbers
  [protocol]="."                               # terminal bytes in and out
  [test_device]="."                            # the tests' in-memory device
  [sound]=". tones process"                    # the sound worker and its outputs
  [terminal]=". protocol sound tones process"  # the Linux terminal device
  [web]=". protocol tones"                     # the web page's device
  [windows]=". protocol tones sound"           # the Windows console device (sound/: the Speaker interface)
)

# The folder of console/ a path below console/ is in.
folder_of() {
  if [[ $1 == */* ]]; then echo "${1%%/*}"; else echo .; fi
}

shown() {
  if [[ $1 == . ]]; then echo "console/"; else echo "console/$1/"; fi
}

may_include() {
  [[ $1 == "$2" || " ${below[$1]} " == *" $2 "* ]]
}

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

check_file() {
  local file=$1 from
  from=$(folder_of "${file#console/}")
  if [[ ! -v below[$from] ]]; then
    fail "$file: $(shown "$from") is in no row of the layer table (tools/check_layers.sh)"
    return
  fi
  local line text target to
  while IFS=: read -r line text; do
    target=${text#*\"console/}
    target=${target%%\"*}
    to=$(folder_of "$target")
    if [[ ! -v below[$to] ]]; then
      fail "$file:$line: includes console/$target, in no folder of the layer table"
    elif ! may_include "$from" "$to"; then
      fail "$file:$line: includes console/$target, but $(shown "$from") may include only" \
        "$(for folder in $from ${below[$from]}; do shown "$folder"; done | xargs)"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"console/' "$file" || true)
}

cd "$root"
while IFS= read -r file; do
  check_file "$file"
done < <(find console -type f | sort)

if ((failures > 0)); then
  echo "layers: $failures include(s) the layer table forbids" >&2
  exit 1
fi
echo "layers: every include in console/ points down the layers"
