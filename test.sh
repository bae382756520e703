#!/usr/bin/env bash
# Runs the whole test suite on a fresh machine: installs what is missing,
# builds and runs every test, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzzers for a bounded time, and prints
# the benchmark figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

"$here/tools/install_deps.sh"

echo "== build and test"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$jobs"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$here" -B "$here/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DBUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-sanitize" -j "$jobs"
ctest --test-dir "$here/build-sanitize" --output-on-failure -j "$jobs"

echo "== fuzz for ${fuzz_seconds} s each"
CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DBUILD_TESTS=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-fuzz" -j "$jobs"
"$here/tools/run_fuzzers.sh" "$here/build-fuzz/tests/fuzz" "$here/tests/fuzz/corpus" "$fuzz_seconds"

echo "== figures"
"$here/build/bench/report" || echo "(the report did not finish)"
