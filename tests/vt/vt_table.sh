#!/usr/bin/env bash
# Prints the Linux-console suite's table: each case, how it went, and what it
# showed; fails when a case failed, so that the table is shown beside it.
set -uo pipefail
results=$1
echo
echo "== Linux console (kernel VT in QEMU): cases"
printf '%-22s | %-6s | %s\n' case result note
while IFS=$'\t' read -r name result note; do
  printf '%-22s | %-6s | %s\n' "$name" "$result" "$note"
done <"$results"
! grep -q $'\tFAIL\t' "$results"
