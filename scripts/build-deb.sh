#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of the checked-out commit from its source
# package, as a Debian developer would with dpkg-buildpackage: makes the
# source package (scripts/source-package.sh), installs its missing build
# dependencies with apt-get build-dep (through sudo when not root) and builds
# it in build-deb/. With --host-arch ARCH it cross-builds for another Debian
# architecture with the cross profile, its build dependencies of ARCH added
# with apt (as root); the tests are built for ARCH, to be run there, not
# here. The packages are left in build-deb/.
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
install_build_deps "$source" ${arch:+cross} "$arch"
[ -z "$arch" ] || export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
(cd "$source" && dpkg-buildpackage -us -uc -b ${arch:+--host-arch "$arch" -Pcross})
ls build-deb/*.deb
