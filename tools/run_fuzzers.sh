#!/usr/bin/env bash
# Runs every fuzz target in a build folder on its corpus for a bounded time:
#   tools/run_fuzzers.sh BIN_DIR CORPUS_ROOT SECONDS WORK_DIR
# The committed corpus is only read. New inputs, logs and crash inputs go to
# WORK_DIR/NAME/, which is kept, so a failure leaves its reproducer.
set -uo pipefail
bin_dir=$1
corpus_root=$2
seconds=$3
work_dir=$4

failed=0
for target in "$bin_dir"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$work_dir/$name
  mkdir -p "$work/corpus" "$work/crashes" "$corpus_root/$name"
  log=$work/log
  echo "-- $name: ${seconds} s"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/crashes/" \
      "$work/corpus" "$corpus_root/$name" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$log"
  else
    echo "$name found a failure:"
    tail -n 60 "$log"
    for input in "$work/crashes"/*; do
      [[ -f "$input" ]] || continue
      echo "kept: $input ($(stat -c %s "$input") bytes); reproduce with: $target $input"
      od -An -tx1 -v "$input" | head -n 16
    done
    echo "whole log: $log"
    failed=1
  fi
done
exit "$failed"
