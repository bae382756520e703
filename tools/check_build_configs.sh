#!/usr/bin/env bash
# Builds and tests the tree in the usual ways people build it, each from an
# empty build folder with warnings as errors, and prints a table:
#   tools/check_build_configs.sh [ROOT [NAME...]]
# ROOT holds the build folders and logs (default /tmp/build-configs); NAMEs
# pick configurations (default all, see `configs` below).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/tmp/build-configs}
shift || true
jobs=$(nproc)

# name|compiler|generator|environment|cmake arguments
configs=()
for compiler in gcc clang; do
  for type in Release Debug RelWithDebInfo MinSizeRel; do
    for generator in Ninja Makefiles; do
      configs+=("$compiler-$type-$generator|$compiler|$generator||-DCMAKE_BUILD_TYPE=$type")
    done
  done
  # As a Debian package build does it: no build type, dpkg-buildflags' flags.
  configs+=("$compiler-dpkg-buildflags-Makefiles|$compiler|Makefiles|dpkg|-DCMAKE_BUILD_TYPE=None")
  configs+=("$compiler-Release-LTO-Ninja|$compiler|Ninja||-DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON")
done
configs+=("gcc-CXXFLAGS-O3-Ninja|gcc|Ninja|O3|")
configs+=("gcc-Release-SANITIZE-Ninja|gcc|Ninja||-DCMAKE_BUILD_TYPE=Release -DSANITIZE=ON")

wanted=("$@")
selected() {
  [[ ${#wanted[@]} -eq 0 ]] && return 0
  local name
  for name in "${wanted[@]}"; do [[ "$name" == "$1" ]] && return 0; done
  return 1
}

# Runs one configuration in a subshell, so its environment stays there.
check() (
  local name=$1 compiler=$2 generator=$3 environment=$4 arguments=$5
  local build=$root/$name
  rm -rf "$build"
  case "$compiler" in
    gcc) export CXX=g++ ;;
    clang) export CXX=clang++-14 ;;
  esac
  case "$environment" in
    dpkg) eval "$(dpkg-buildflags --export=sh)" ;;
    O3) export CXXFLAGS=-O3 ;;
  esac
  local cmake_generator=Ninja
  [[ "$generator" == Makefiles ]] && cmake_generator="Unix Makefiles"
  # shellcheck disable=SC2086 # the arguments are words
  cmake -S "$here" -B "$build" -G "$cmake_generator" -DWARNINGS_AS_ERRORS=ON $arguments || exit 1
  cmake --build "$build" -j "$jobs" || exit 2
  ctest --test-dir "$build" -j "$jobs" --timeout 600 --output-on-failure || exit 3
)

mkdir -p "$root"
results=()
failed=0
for config in "${configs[@]}"; do
  IFS='|' read -r name compiler generator environment arguments <<<"$config"
  selected "$name" || continue
  echo "-- $name" >&2
  SECONDS=0
  check "$name" "$compiler" "$generator" "$environment" "$arguments" >"$root/$name.log" 2>&1
  status=$?
  summary=$(grep -E 'tests passed' "$root/$name.log" | tail -n 1)
  case $status in
    0) result="pass: $summary" ;;
    1) result="configure failed" ;;
    2) result="build failed" ;;
    *) result="tests failed: $summary" ;;
  esac
  [[ $status -eq 0 ]] || failed=1
  results+=("| $name | $result | ${SECONDS} s |")
done

echo "| configuration | result | time |"
echo "| --- | --- | --- |"
printf '%s\n' "${results[@]}"
echo "(logs in $root)"
exit "$failed"
