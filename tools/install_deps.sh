#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   tools/install_deps.sh run    what building and running the two programs needs
#   tools/install_deps.sh web    what building and serving the browser edition needs
#   tools/install_deps.sh windows  what cross-building the Windows console edition needs
#   tools/install_deps.sh test   all of that, and what the tests, fuzzers, benchmarks
#                                and package checks need (the default)
# Uses sudo when not root; without either it prints the apt-get line to run
# and fails.
set -euo pipefail

# Building and running the programs.
run_packages=(
  g++
  cmake
  ninja-build
  libasound2-dev
)

# The browser edition: emscripten (with node), the font and fontTools with
# brotli, which cut it down to WOFF2 for the site, npm for xterm.js and
# esbuild (which bundles each page's script). A node that came with its own
# npm needs no Debian npm.
web_packages=(
  cmake
  ninja-build
  emscripten
  fonts-dejavu-core
  python3-fonttools
  python3-brotli
)
command -v npm >/dev/null || web_packages+=(npm)

# The Windows console edition: mingw-w64's g++ with the posix thread model.
windows_packages=(
  cmake
  ninja-build
  g++-mingw-w64-x86-64-posix
)

# The tests, fuzzers, benchmarks and package checks: one package a line.
test_packages=(
  pkg-config
  libgtest-dev
  libgmock-dev
  libvterm-dev
  libncurses-dev
  clang-14
  libclang-rt-14-dev
  dpkg-dev
  lintian
  groff-base
  man-db
  pulseaudio
  pulseaudio-utils
  libasound2-plugins
  pipewire
  pipewire-pulse
  wireplumber
  dbus-daemon
  xvfb
  xdotool
  xterm
  rxvt-unicode
  stterm
  kitty
  alacritty
  gnome-terminal
  dbus-x11
  konsole
  tmux
  screen
  imagemagick
  xfonts-base
  fonts-dejavu-core
  qemu-system-x86
  busybox-static
  cpio
  kbd
  console-data
  chromium
  firefox-esr
  webkit2gtk-driver
  fontconfig
  wine
  wine64
  g++-mingw-w64-x86-64-posix
)

case "${1:-test}" in
  run) wanted=("${run_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|web|windows|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} (apt-get, once)" >&2
# Another apt run (an unattended upgrade, say) only makes these wait.
lock_wait=(-o DPkg::Lock::Timeout=300)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -qq
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
