#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of the checked-out commit from its source
# package, as a Debian developer would with dpkg-buildpackage: installs the
# missing build dependencies (through sudo when not root), makes the source
# package (scripts/source-package.sh) and builds it in build-deb/. With
# --host-arch ARCH it cross-builds for another Debian architecture with the
# cross and nocheck profiles, its build dependencies of ARCH added with apt
# (as root). The packages are left in build-deb/.
#   sh scripts/build-deb.sh [--host-arch ARCH]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
case "${1:-}" in
    "") arch="" ;;
    --host-arch) arch=${2:?"usage: $0 [--host-arch ARCH]"} ;;
    *) echo "usage: $0 [--host-arch ARCH]" >&2; exit 2 ;;
esac
sh scripts/install-missing.sh dpkg-dev debhelper fakeroot
sh scripts/source-package.sh
source=$(ls -d build-deb/vireta-*/)
if [ -z "$arch" ] || [ "$arch" = "$(dpkg --print-architecture)" ]; then
    install_build_deps "$source"
    (cd "$source" && dpkg-buildpackage -us -uc -b)
else
    [ "$(id -u)" -eq 0 ] || fail "a cross build adds the architecture $arch to apt: run it as root"
    dpkg --add-architecture "$arch"
    apt-get -q update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q -a "$arch" -P cross,nocheck "./$source" >/dev/null
    (cd "$source" && dpkg-buildpackage -us -uc -b --host-arch "$arch" -Pcross,nocheck)
fi
ls build-deb/*.deb
