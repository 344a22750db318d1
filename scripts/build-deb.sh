#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of the checked-out commit from its source
# package, as a Debian developer would with dpkg-buildpackage: makes the
# source package (scripts/source-package.sh), installs its missing build
# dependencies with apt-get build-dep (through sudo when not root) and builds
# it in build-deb/. With --host-arch ARCH it cross-builds for another Debian
# architecture with the cross and nocheck profiles, its build dependencies of
# ARCH added with apt (as root). The packages are left in build-deb/.
#   sh scripts/build-deb.sh [--host-arch ARCH]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
case "${1:-}" in
    "") arch="" ;;
    --host-arch) arch=${2:?"usage: $0 [--host-arch ARCH]"} ;;
    *) echo "usage: $0 [--host-arch ARCH]" >&2; exit 2 ;;
esac
[ "$arch" != "$(dpkg --print-architecture)" ] || arch=""
sh scripts/install-missing.sh dpkg-dev debhelper fakeroot
sh scripts/source-package.sh
source=$(ls -d build-deb/vireta-*/)
if [ -n "$arch" ]; then
    [ "$(id -u)" -eq 0 ] || fail "a cross build adds the architecture $arch to apt: run it as root"
    dpkg --add-architecture "$arch"
fi
# apt reads the source package's build dependencies itself and installs what
# is missing, for the host architecture when cross-building.
if [ -n "$arch" ] || ! (cd "$source" && dpkg-checkbuilddeps) 2>/dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 \
            || fail "the build dependencies are missing and sudo is not installed: as root, run apt-get build-dep ./$source"
        sudo=sudo
    fi
    echo "Installing the build dependencies: ${sudo:+sudo }apt-get build-dep ./$source"
    $sudo apt-get -q -o DPkg::Lock::Timeout=600 update >/dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=600 ${arch:+-a "$arch" -P cross,nocheck} "./$source" >/dev/null
fi
(cd "$source" && dpkg-buildpackage -us -uc -b ${arch:+--host-arch "$arch" -Pcross,nocheck})
ls build-deb/*.deb
