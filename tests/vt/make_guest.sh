#!/usr/bin/env bash
# Makes the Linux-console suite's guest in DIR: Debian's kernel (the package
# fetched with apt-get download and unpacked, never installed) and an
# initramfs of busybox, the programs given, the shared libraries they load,
# the speaker's modules, a Latin-2 font and the Polish keymap in binary form.
#   make_guest.sh DIR PROGRAM...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
shift
mkdir -p "$dir"

kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ && !found++ { print $2 }')
# Fetched again only when Debian's kernel package is another.
if [[ $(cat "$dir/kernel/package" 2>/dev/null) != "$kernel_package" ]]; then
  rm -rf "$dir/kernel" "$dir"/*.deb
  # apt runs the download as root when its own user cannot write here.
  (cd "$dir" && apt-get download -qq "$kernel_package" 2>&1 | grep -v unsandboxed || true)
  dpkg-deb -x "$dir/$kernel_package"_*.deb "$dir/kernel"
  rm "$dir/$kernel_package"_*.deb
  echo "$kernel_package" >"$dir/kernel/package"
fi
cp "$dir"/kernel/boot/vmlinuz-* "$dir/vmlinuz"
modules=$(echo "$dir"/kernel/lib/modules/*/kernel/drivers/input)

root=$dir/root
rm -rf "$root"
mkdir -p "$root"/{bin,progs,modules,fonts,keymaps,proc,sys,dev,tmp}
cp /bin/busybox "$root/bin/busybox"
install -m 755 "$here/guest_init.sh" "$root/init"
cp "$modules/evdev.ko" "$modules/misc/pcspkr.ko" "$root/modules/"
zcat /usr/share/consolefonts/lat2u-16.psf.gz >"$root/fonts/lat2u-16.psf"
loadkeys -q -u -b /usr/share/keymaps/i386/qwerty/pl.kmap.gz >"$root/keymaps/pl.bmap"

for program in "$@"; do
  cp "$program" "$root/progs/"
  # Each library at the path the dynamic loader looks for it.
  ldd "$program" | grep -o '/[^ ]*' | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
done

(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initramfs.gz"
