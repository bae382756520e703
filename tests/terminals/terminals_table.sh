#!/usr/bin/env bash
# Prints the closing table of the terminal suite: each terminal, each window
# size, and how its cases went there; then what was skipped and why, and
# where the screenshots are. Fails when a case failed, so that the table is
# shown beside the failures.
set -uo pipefail
out=$1
sizes=(80x25 80x24 100x30 60x20)
shopt -s nullglob
files=("$out"/results-*.tsv)
if ((${#files[@]} == 0)); then
  echo "no terminal case ran"
  exit 0
fi

declare -A cell
terminals=()
while IFS=$'\t' read -r terminal size name result _; do
  [[ " ${terminals[*]} " == *" $terminal "* ]] || terminals+=("$terminal")
  key="$terminal $size"
  case $result in
    PASS) cell[$key]="${cell[$key]-}+" ;;
    *) cell[$key]="${cell[$key]-} $result:$name" ;;
  esac
done < <(cat "${files[@]}")

summary() {  # the cases of one cell: "pass N" or what did not pass
  local marks=$1 passes=${1//[^+]/} others
  others=$(tr -d '+' <<<"$marks" | xargs)
  if [[ -z $others ]]; then
    echo "pass ${#passes}"
  elif [[ $others == SKIP:* ]]; then
    echo "skipped"
  else
    echo "${passes:+pass ${#passes}, }${others// /, }"
  fi
}

echo
echo "== real terminals: cases passed per window size"
printf '%-10s' terminal
printf ' | %-30s' "${sizes[@]}"
echo
for terminal in "${terminals[@]}"; do
  printf '%-10s' "$terminal"
  for size in "${sizes[@]}"; do printf ' | %-30s' "$(summary "${cell[$terminal $size]-}")"; done
  echo
done
echo "(80x25 includes the key table, Ctrl+C and Ctrl+Z/fg)"
awk -F'\t' '$4 == "SKIP" && !seen[$1]++ { print "skipped " $1 ": " $5 }' "${files[@]}"
echo "screenshots and recordings: $out/<terminal>/<case>-<size>/"
! grep -q $'\tFAIL\t' "${files[@]}"
