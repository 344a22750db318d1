#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of this commit for another Debian architecture, as the
# release builds it: cross-built, its tests run under emulation; then the
# build's warnings and the fused multiply-adds counted, and on arm64 its
# branch protection.
#
#   sh ci/arch.sh RELEASE ARCH
#
# ARCH is Debian's name for the architecture (arm64, i386, riscv64, ...).
# The packages and log are left in build-deb/RELEASE-ARCH/. Runs as root.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
[ $# -eq 2 ] || fail "usage: $0 RELEASE ARCH"
release=$1
arch=$2
[ "$(id -u)" -eq 0 ] || fail "$0 builds in chroots: run it as root"
[ "$arch" != "$(dpkg --print-architecture)" ] || fail "$arch is this machine's architecture: sh ci/debian.sh $release"
gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null) || fail "Debian knows no architecture $arch"
start=$(date +%s)
out=$PWD/build-deb/$release-$arch
rm -rf "$out"
sh scripts/sbuild.sh "$release" HEAD "$out" --host "$arch"
log=$out/sbuild-$arch.log

# Any warning fails, but five notes of the tools around the build:
# dpkg-source's that the source package is unsigned, dpkg-architecture's that this machine's compiler is not ARCH's,
# dpkg-shlibdeps' that a library path is diverted (Debian 13 diverts the
# dynamic loader's old path on some architectures, arm64 among them), its
# note on arm's EABI (armhf, armel) that it finds libstdc++'s
# __aeabi_atexit, of version CXXABI_ARM_1.3.3, in no library (the program
# links and runs; Debian's own arm builds of C++ programs show the same), and
# CMake's that the project uses not every variable debhelper sets. Only the
# build's own part of sbuild's log is read.
if sed -En '/^\| Build +\|$/,/^\| Changes +\|$/p' "$log" \
    | awk '/^CMake Warning:$/ { held = $0; next }
        held != "" { if ($0 !~ /^  Manually-specified variables were not used by the project:$/) print held; held = "" }
        { print }' \
    | grep -iE 'warning' \
    | grep -vE '^dpkg-source: warning: extracting unsigned source package|^dpkg-architecture: warning: specified GNU system type' \
    | grep -vE '^dpkg-shlibdeps: warning: diversions involved' \
    | grep -vE '^dpkg-shlibdeps: warning: .* unresolvable reference to symbol __aeabi_atexit@CXXABI_ARM_1\.3\.3: ' ; then
    fail "the build for $arch warns"
fi
echo "build for $arch: no warning"

# No fused multiply-add in the program users install, and on arm64 return
# address signing and branch target marks in every part of it, or the linker
# leaves the mark off the whole.
installed=$out/installed
dpkg-deb -x "$out"/vireta_*_"$arch".deb "$installed"
dpkg-deb -f "$out"/vireta_*_"$arch".deb Architecture Depends
objdump=$gnu_type-objdump
command -v "$objdump" >/dev/null || sh scripts/install-missing.sh "binutils-$(echo "$gnu_type" | tr _ -)"
sh ci/fused-scan.sh "$objdump" "$installed/usr/bin"
if [ "$arch" = arm64 ]; then
    readelf -n "$installed/usr/bin/vireta" | grep 'AArch64 feature: BTI, PAC' \
        || fail "the program for $arch lacks branch protection"
fi
rm -rf "$installed"
echo "Debian $release for $arch passed in $(($(date +%s) - start)) s."
