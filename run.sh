#!/usr/bin/env bash
# Builds one program, installing the few packages that takes, and runs it:
#   ./run.sh typing_timer      or      ./run.sh effects_demo
# The build is a release build without tests in build-run/, a folder of its
# own beside any build folder you made yourself.
#   ./run.sh web               builds the browser edition into build-web/site
#                              and serves it on 127.0.0.1 (PORT, else 8000)
#   ./run.sh windows           cross-builds the Windows console edition into
#                              build-windows/ and prints the path of its zip
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-}
case "$program" in
  typing_timer|effects_demo) ;;
  web)
    "$here/tools/install_deps.sh" web
    "$here/tools/build_site.sh" "$here/build-web"
    echo "run.sh: open http://127.0.0.1:${PORT:-8000}/ (Ctrl+C stops the server)" >&2
    exec node "$here/tools/serve_site.mjs" "$here/build-web/site" "${PORT:-8000}" ;;
  windows)
    "$here/tools/install_deps.sh" windows
    "$here/tools/build_windows.sh" "$here/build-windows"
    exit ;;
  *) echo "usage: $0 typing_timer|effects_demo|web|windows" >&2; exit 2 ;;
esac
build=$here/build-run
log=$build/run.sh.log
say() { echo "run.sh: $*" >&2; }

"$here/tools/install_deps.sh" run

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  say "configuring a release build in build-run/"
  mkdir -p "$build"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
if [[ ! -x "$build/$program/$program" ]]; then
  say "building $program (the first build takes a little while)"
  cmake --build "$build" --target "$program" >&2
  say "built build-run/$program/$program; starting it"
else
  # Later runs rebuild only what changed, quietly.
  cmake --build "$build" --target "$program" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
exec "$build/$program/$program"
