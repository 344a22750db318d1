#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of this commit for this machine's architecture, built
# and checked by scripts/sbuild.sh for RELEASE (trixie by default); the
# packages, the .changes and the log are left in build-deb/RELEASE/. Runs as
# root.
#   sh ci/debian.sh [RELEASE]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
[ $# -le 1 ] || fail "usage: $0 [RELEASE]"
release=${1:-trixie}
[ "$(id -u)" -eq 0 ] || fail "$0 builds in chroots: run it as root"
start=$(date +%s)
out=$PWD/build-deb/$release
rm -rf "$out"
sh scripts/sbuild.sh "$release" HEAD "$out" --source

set -- "$out"/*.deb
[ -f "$1" ] || fail "sbuild made no .deb"
# The font built into the program is declared, so that a fix to it reaches
# the program when the archive rebuilds what declares it.
built_using=$(dpkg-deb -f "$out"/vireta_*.deb Static-Built-Using)
echo "Static-Built-Using: $built_using"
echo "$built_using" | grep -Eq '^fonts-dejavu \(= [^)]+\)$' \
    || fail "the package does not declare the font built into it (Static-Built-Using)"
for deb; do echo "$(sha256sum <"$deb" | cut -d' ' -f1)  $deb"; done
echo "Debian $release build passed in $(($(date +%s) - start)) s."
