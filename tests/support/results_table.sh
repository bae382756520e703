#!/usr/bin/env bash
# The results table of the real-host suites (the terminals, the Linux
# console, the Windows console): written case by case while a suite runs, printed at its end.
#
# Sourced, it gives the writer:
#   results_start FILE TITLE [NOTE...]   a fresh results file with its title
#                                        and the notes printed under the table
#   results_record FILE HOST SIZE CASE RESULT [NOTE]
#                                        one case: RESULT is PASS, FAIL or SKIP;
#                                        SIZE COLUMNSxROWS, or default:COLUMNSxROWS
#                                        for a window opened at the host's own size
#   results_judge FILE HOST SIZE CASE_DIR CASE NOTE COMMAND...
#                                        runs a case's command and records it
# Run, it prints the table of results files (a folder stands for its *.tsv):
#   results_table.sh RESULTS...
# each host, each size and how its cases went there, then every case with a
# note; it fails when a case failed, so that the table shows beside it.

results_start() {
  local file=$1 line
  shift
  : >"$file"
  for line in "$@"; do printf '# %s\n' "$line" >>"$file"; done
}

results_record() {
  local file=$1 host=$2 size=$3 name=$4 result=$5 note=${6-}
  printf '%s\t%s\t%s\t%s\t%s\n' "$host" "$size" "$name" "$result" "$note" >>"$file"
  printf '%s: %s %s: %s%s\n' "$host" "$name" "$size" "$result" "${note:+ ($note)}"
}

# Runs one case's command, its output kept in CASE_DIR/CASE.txt and shown
# when it fails, and records the outcome.
results_judge() {  # results host size case_dir case note command...
  local file=$1 host=$2 size=$3 dir=$4 name=$5 note=$6
  shift 6
  if "$@" >"$dir/$name.txt" 2>&1; then
    results_record "$file" "$host" "$size" "$name" PASS "$note"
  else
    cat "$dir/$name.txt"
    results_record "$file" "$host" "$size" "$name" FAIL "$note"
  fi
}

# The cases of one cell: "pass N", what did not pass, or "-" for none.
results_summary() {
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

results_print() {
  local files=() path
  shopt -s nullglob
  for path in "$@"; do
    if [[ -d $path ]]; then files+=("$path"/*.tsv); else files+=("$path"); fi
  done
  if ((${#files[@]} == 0)); then
    echo "no case ran"
    return 0
  fi
  local -A cell own_size seen
  local hosts=() sizes=() titles=() line host size name result note key text
  while IFS= read -r line; do
    if [[ $line == '# '* ]]; then
      [[ -v "seen[$line]" ]] || titles+=("${line#\# }")
      seen[$line]=1
      continue
    fi
    IFS=$'\t' read -r host size name result note <<<"$line"
    [[ " ${hosts[*]} " == *" $host "* ]] || hosts+=("$host")
    if [[ $size == default:* ]]; then
      own_size[$host]=${size#default:}
      size=default
    fi
    [[ " ${sizes[*]} " == *" $size "* ]] || sizes+=("$size")
    key="$host $size"
    case $result in
      PASS) cell[$key]="${cell[$key]-}+" ;;
      *) cell[$key]="${cell[$key]-} $result:$name" ;;
    esac
  done < <(cat "${files[@]}")
  # A host's own size last.
  if [[ " ${sizes[*]} " == *" default "* ]]; then
    local -a ordered=()
    for size in "${sizes[@]}"; do [[ $size == default ]] || ordered+=("$size"); done
    sizes=("${ordered[@]}" default)
  fi

  echo
  echo "== ${titles[0]-results}"
  printf '%-14s' host
  printf ' | %-22s' "${sizes[@]}"
  echo
  for host in "${hosts[@]}"; do
    printf '%-14s' "$host"
    for size in "${sizes[@]}"; do
      text=$(results_summary "${cell[$host $size]-}")
      [[ $size == default && -v "own_size[$host]" ]] && text="${own_size[$host]}: $text"
      printf ' | %-22s' "$text"
    done
    echo
  done
  for text in "${titles[@]:1}"; do echo "$text"; done
  # Each case with a note, once for all the sizes it has the same one at.
  awk -F'\t' '!/^# / && $5 != "" && !seen[$1 FS $3 FS $4 FS $5]++ {
    if (!listed++) print "notes:"
    printf "  %-14s %-36s %-5s %s\n", $1, $3, $4, $5 }' "${files[@]}"
  ! grep -q $'\tFAIL\t' "${files[@]}"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -uo pipefail
  results_print "$@"
fi
