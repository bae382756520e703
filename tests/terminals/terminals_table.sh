#!/usr/bin/env bash
# Prints the closing table of the terminal suite: each terminal, each window
# size, and how its cases went there; then the keys each terminal kept for
# itself, what was skipped and why, and where the screenshots are. Fails when
# a case failed, so that the table is shown beside the failures.
set -uo pipefail
out=$1
# "default": a window opened without a size, at the terminal's own.
sizes=(80x25 80x24 100x30 60x20 default)
shopt -s nullglob
files=("$out"/results-*.tsv)
if ((${#files[@]} == 0)); then
  echo "no terminal case ran"
  exit 0
fi

declare -A cell own_size
terminals=()
while IFS=$'\t' read -r terminal size name result _; do
  [[ " ${terminals[*]} " == *" $terminal "* ]] || terminals+=("$terminal")
  if [[ $size == default:* ]]; then
    own_size[$terminal]=${size#default:}
    size=default
  fi
  key="$terminal $size"
  case $result in
    PASS) cell[$key]="${cell[$key]-}+" ;;
    *) cell[$key]="${cell[$key]-} $result:$name" ;;
  esac
done < <(cat "${files[@]}")

summary() {  # the cases of one cell: "pass N", what did not pass, or "-" for none
  local marks=$1 passes=${1//[^+]/} others
  others=$(tr -d '+' <<<"$marks" | xargs)
  if [[ -z $marks ]]; then
    echo "-"
  elif [[ -z $others ]]; then
    echo "pass ${#passes}"
  elif [[ $others == SKIP:* ]]; then
    echo "skipped"
  else
    echo "${passes:+pass ${#passes}, }${others// /, }"
  fi
}

echo
echo "== real terminals: cases passed per window size"
printf '%-14s' terminal
printf ' | %-22s' "${sizes[@]}"
echo
for terminal in "${terminals[@]}"; do
  printf '%-14s' "$terminal"
  for size in "${sizes[@]}"; do
    text=$(summary "${cell[$terminal $size]-}")
    [[ $size == default && -v "own_size[$terminal]" ]] && text="${own_size[$terminal]}: $text"
    printf ' | %-22s' "$text"
  done
  echo
done
echo "(80x25 includes the key table, Ctrl+C and Ctrl+Z/fg; - not tried at that size)"
awk -F'\t' '$3 == "keys" && sub(/^kept by the terminal: /, "", $5) {
  if (!listed++) print "keys kept by the terminal (they never reach the program):"
  printf "  %-14s %s\n", $1, $5 }' "${files[@]}"
awk -F'\t' '$4 == "SKIP" && !seen[$1]++ { print "skipped " $1 ": " $5 }' "${files[@]}"
echo "screenshots and recordings: $out/<terminal>/<case>-<size>/"
! grep -q $'\tFAIL\t' "${files[@]}"
