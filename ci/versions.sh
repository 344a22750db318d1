#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package built at each version a distribution may give it; the
# packages are left in build-deb/versions/VERSION/. Installs what it needs
# (as root, or through sudo).
#   sh ci/versions.sh
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-missing.sh git dpkg-dev debhelper fakeroot ccache
versions="2.0-1 1:2.0-1 2.0+dfsg-1 2.1~git20261216.abc1234-1 2.0-1ubuntu1"

out=build-deb/versions
work=$PWD/build-deb/versions-work
rm -rf "$out" "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
git archive --prefix=vireta/ HEAD | tar -x -C "$work"
install_build_deps "$work/vireta" nocheck
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR="${CCACHE_DIR:-$work/ccache}" DEB_BUILD_OPTIONS="nocheck parallel=2"

printf '%-28s %-28s %s\n' "debian/changelog" "package's Version" "file"
for version in $versions; do
    sed -i "1s/^vireta ([^)]*)/vireta ($version)/" "$work/vireta/debian/changelog"
    begun=$(date +%s)
    (cd "$work/vireta" && dpkg-buildpackage -b -us -uc -Pnocheck) >"$work/build.log" 2>&1 \
        || { grep -E -A4 'CMake Error|error:' "$work/build.log" | head -n 40 >&2; tail -n 5 "$work/build.log" >&2
             fail "the package did not build as $version"; }
    deb=$(ls "$work"/vireta_*.deb)
    built=$(dpkg-deb -f "$deb" Version)
    printf '%-28s %-28s %s (%s s)\n' "$version" "$built" "${deb##*/}" "$(($(date +%s) - begun))"
    [ "$built" = "$version" ] || fail "debian/changelog gave $version, the package is $built"
    mkdir -p "$out/$version"
    mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out/$version/"
done
echo "PASS: the package built as each of $(echo "$versions" | wc -w) versions, and was that version"
