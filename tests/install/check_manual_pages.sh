#!/bin/sh
# Renders each compressed manual page as man would and fails on any warning
# from groff (an unknown macro, a bad escape, a broken font change).
status=0
for page in "$@"; do
  warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1) || status=1
  if [ ! -s "$page" ] || [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
done
exit "$status"
