#!/usr/bin/env bash
# Builds the browser edition's site into FOLDER/site (default build-web/):
# xterm.js and esbuild from npm as package-lock.json pins them, the programs
# compiled by emscripten, each program's page with its script, stylesheets
# and font put in by tools/build_page.mjs. Progress lines go to stderr.
#   tools/build_site.sh [FOLDER] [cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-web}
shift || true
log=$build/build_site.log
say() { echo "web: $*" >&2; }
mkdir -p "$build"
# Every em++ link loads node modules of Debian's emscripten from here.
export NODE_PATH=/usr/share/nodejs

if [[ ! -f "$here/node_modules/@xterm/xterm/package.json" ||
      ! -f "$here/node_modules/esbuild/package.json" ||
      "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
  say "installing xterm.js and esbuild from npm (package-lock.json)"
  (cd "$here" && npm ci --omit=dev --no-audit --no-fund --loglevel=error) >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  say "configuring the WebAssembly build in ${build#"$here"/}/"
  emcmake cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
fi
say "building the site (the first build takes a little while)"
cmake --build "$build" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
say "built ${build#"$here"/}/site"
