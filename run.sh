#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs one program:
#   ./run.sh typing_timer      or      ./run.sh effects_demo
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-typing_timer}
case "$program" in
  typing_timer|effects_demo) ;;
  *) echo "usage: $0 typing_timer|effects_demo" >&2; exit 2 ;;
esac

"$here/tools/install_deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target "$program" >/dev/null
exec "$here/build/$program/$program"
