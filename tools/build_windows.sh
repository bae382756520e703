#!/usr/bin/env bash
# Cross-builds the Windows console edition with mingw-w64 and prints the path
# of its zip (both .exe files and README.txt):
#   tools/build_windows.sh [BUILD_DIR] [CMAKE_OPTION...]   (default: build-windows/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-windows}
shift || true
log=$build/build_windows.log
mkdir -p "$build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" "$@" >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "$build/pc-text-programs-$version-win64.zip"
