#!/usr/bin/env bash
# Runs every fuzz target in a build folder on its corpus for a bounded time.
# The committed corpus is only read: new inputs go to a scratch folder.
set -uo pipefail
bin_dir=$1
corpus_root=$2
seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
for target in "$bin_dir"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name" "$corpus_root/$name"
  log="$scratch/$name.log"
  echo "-- $name: ${seconds} s"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" \
      "$scratch/$name" "$corpus_root/$name" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$log"
  else
    echo "$name found a failure:"
    tail -n 60 "$log"
    failed=1
  fi
done
exit "$failed"
