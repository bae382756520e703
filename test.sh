#!/usr/bin/env bash
# The project's checks, stage by stage; with no arguments, all of them in
# this order (name stages to run only those, e.g. `./test.sh gcc fuzz`):
#   layers    every include in console/ points down the layers (tools/check_layers.sh)
#   gcc       GCC release build, warnings as errors, the whole test suite,
#             `cmake --install` into a prefix included
#   vt        both programs on the Linux console: Debian's kernel in QEMU,
#             with the gcc stage's build of them
#   clang     the same with clang, but for the real terminals
#   sanitize  debug build under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz      the libFuzzer targets, FUZZ_SECONDS each (60 unless set)
#   package   the Debian package: built with Debian's hardening flags,
#             inspected and checked by lintian (an error fails); with CI=true
#             and as root also installed, run from /usr/games and removed
#   web       the browser edition: built with emscripten, both programs run
#             in Chromium, Firefox and WebKit, headless or under Xvfb
#             (tests/web/, node's test runner; WEB_ENGINES names fewer)
#   windows   the Windows console edition: cross-built with mingw-w64, both
#             programs run under Wine on a console of their own, every cell
#             and key judged (tests/windows/run_windows.sh), the clicks
#             recorded through Wine's sound driver
#   figures   the benchmark report, the browser edition's and the Windows
#             console edition's figures included
# Installs the packages that are missing first. Each build has a folder of
# its own (build-gcc/, build-clang/ ...), beside any build folder of yours.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
all_stages=(layers gcc vt clang sanitize fuzz package web windows figures)
stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "unknown stage: $stage (${all_stages[*]})" >&2; exit 2; }
done

# The generator only for a new build folder: an existing one keeps its own.
configure() {
  local build=$1
  shift
  local generator=()
  [[ -f "$build/CMakeCache.txt" ]] || generator=(-G Ninja)
  cmake -S "$here" -B "$build" "${generator[@]}" -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null
}

# ctest's default limit for a test that sets none.
run_tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600; }

build_and_test() {
  local build=$1
  shift
  configure "$build" "$@"
  cmake --build "$build" -j "$jobs"
  run_tests "$build"
}

stage_layers() { "$here/tools/check_layers.sh"; }

# The gcc stage's build, which the package and figures stages reuse.
gcc_build=$here/build-gcc
gcc_options=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release)

stage_gcc() {
  build_and_test "$gcc_build" "${gcc_options[@]}"
  "$here/tests/support/results_table.sh" "$gcc_build/terminal-screens"
}

stage_vt() {
  configure "$gcc_build" "${gcc_options[@]}"
  cmake --build "$gcc_build" -j "$jobs" --target typing_timer effects_demo key_probe key_check vt_check
  "$here/tests/vt/run_vt.sh" "$gcc_build" "$gcc_build/vt"
}

stage_clang() {
  build_and_test "$here/build-clang" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
    -DTERMINAL_TESTS=OFF
}

stage_sanitize() {
  build_and_test "$here/build-sanitize" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
    -DSANITIZE=ON -DBUILD_BENCH=OFF
}

# Compiler and fuzzer runtime of one clang version (libclang-rt-14-dev).
stage_fuzz() {
  local build=$here/build-fuzz
  configure "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_BENCH=OFF
  cmake --build "$build" -j "$jobs" --target fuzz_targets
  "$here/tools/run_fuzzers.sh" "$build/tests/fuzz" "$here/tests/fuzz/corpus" "$fuzz_seconds" \
    "$build/fuzz-runs"
}

# The package may need only what the programs load: ALSA and the C and C++
# runtimes that every Debian system has.
check_package_depends() {
  local depends
  depends=$(dpkg-deb -f "$1" Depends)
  local name
  for name in $(echo "$depends" | tr ',' '\n' | sed 's/[ (].*//; s/^ *//'); do
    case "$name" in
      libasound2|libc6|libgcc-s1|libstdc++6) ;;
      *) echo "the package depends on $name: $depends" >&2; return 1 ;;
    esac
  done
}

check_installed_programs() {
  local games=$1 checker=$gcc_build/tests/first_screen
  "$checker" "$games/typing_timer" "Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)"
  "$checker" "$games/effects_demo" "Nacisnij enter"
  man -w 6 typing_timer effects_demo
}

# The programs as a Debian package build compiles them: with the flags of
# dpkg-buildflags, every hardening feature on, taken at the first configure.
configure_package_build() {
  local build=$1
  (
    cd "$here"
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    configure "$build" -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF
  )
}

# lintian lists its warnings; any error fails.
check_lintian() {
  lintian --fail-on error "$1"
  echo "package: lintian reports no error"
}

stage_package() {
  # The gcc build's checker runs the installed programs.
  configure "$gcc_build" "${gcc_options[@]}"
  cmake --build "$gcc_build" -j "$jobs" --target first_screen
  local build=$here/build-package
  configure_package_build "$build"
  cmake --build "$build" -j "$jobs"
  rm -rf "$build/package"
  (cd "$build" && cpack -B "$build/package" >/dev/null)
  local deb
  deb=$(echo "$build"/package/*.deb)
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
  check_package_depends "$deb"
  check_lintian "$deb"
  if [[ "${CI:-}" != true || $(id -u) -ne 0 ]]; then
    echo "package: $deb built; CI installs it (to try it: sudo apt-get install $deb)"
    return
  fi
  local name
  name=$(dpkg-deb -f "$deb" Package)
  # Another apt run (an unattended upgrade, say) only makes it wait.
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq)
  "${apt[@]}" install "$deb" >/dev/null
  trap "${apt[*]} purge $name >/dev/null" EXIT
  check_installed_programs /usr/games
  "${apt[@]}" purge "$name" >/dev/null
  trap - EXIT
  if dpkg-query -W "$name" >/dev/null 2>&1; then
    echo "package: $name still installed after the purge" >&2
    return 1
  fi
  echo "package: installed, both programs started from /usr/games, removed"
}

# The site in build-web/site, with the npm packages as package-lock.json pins them.
build_site() {
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  "$here/tools/build_site.sh" "$here/build-web" -DWARNINGS_AS_ERRORS=ON
}

# The browser tests take the expected screens from the gcc build's tool.
# The files that need no browser run once, the others in each engine.
web_engines=(${WEB_ENGINES:-chromium firefox webkit})
web_tests_without_engine=(serve_site font)
stage_web() {
  configure "$gcc_build" "${gcc_options[@]}"
  cmake --build "$gcc_build" -j "$jobs" --target expected_screens
  build_site
  local without=() with=() file
  for file in "$here"/tests/web/*.test.mjs; do
    if [[ " ${web_tests_without_engine[*]} " == *" $(basename "$file" .test.mjs) "* ]]; then
      without+=("$file")
    else
      with+=("$file")
    fi
  done
  export SITE_DIR=$here/build-web/site EXPECTED_SCREENS=$gcc_build/tests/expected_screens
  node --test --test-concurrency=1 "${without[@]}"
  local engine
  for engine in "${web_engines[@]}"; do
    echo "-- the browser tests in $engine"
    BROWSER_ENGINE=$engine node --test --test-concurrency=1 "${with[@]}"
  done
}

# The Windows build: the programs, the suite's driver and key probe.
windows_build=$here/build-windows
windows_options=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release)

build_windows() {
  configure "$windows_build" "${windows_options[@]}"
  cmake --build "$windows_build" -j "$jobs"
}

# The judges are Linux programs of the gcc build; Wine runs without a
# display, as CI has none.
stage_windows() {
  configure "$gcc_build" "${gcc_options[@]}"
  cmake --build "$gcc_build" -j "$jobs" --target windows_check key_check
  build_windows
  (unset DISPLAY; "$here/tests/windows/run_windows.sh" "$gcc_build" "$windows_build" \
    "$windows_build/windows-screens")
  # The clicks recorded through Wine's sound driver.
  if [[ -x $here/tests/windows/click_check.sh ]]; then
    JOBS=$jobs "$here/tests/windows/click_check.sh" "$windows_build" "$gcc_build"
  fi
}

stage_figures() {
  local build=$gcc_build
  configure "$build" "${gcc_options[@]}"
  cmake --build "$build" -j "$jobs" --target report expected_screens
  "$build/bench/report" || echo "(the report did not finish)"
  # The browser edition's figures, on the site the web stage builds.
  build_site
  SITE_DIR=$here/build-web/site EXPECTED_SCREENS=$build/tests/expected_screens \
    node "$here/bench/web_figures.mjs" || echo "(the browser figures did not finish)"
  # The Windows console edition's, under Wine.
  cmake --build "$build" -j "$jobs" --target windows_check
  ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || build_windows
  "$here/bench/windows_figures.sh" "$build" "$windows_build" ||
    echo "(the Windows console figures did not finish)"
}

"$here/tools/install_deps.sh" test
# Whatever fails ends the run; say in which stage.
set -E
trap 'echo "== $stage: FAILED" >&2' ERR
for stage in "${stages[@]}"; do
  echo "== $stage"
  SECONDS=0
  "stage_$stage"
  echo "== $stage: ${SECONDS} s"
done
