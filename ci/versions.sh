#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: the Debian package builds at whatever version a distribution gives it,
# and is that version. The commit's packaging is built, without its tests,
# with the first debian/changelog entry set to each version below (the
# release, an epoch, a repack, a snapshot, a derivative's revision), and each
# build's .deb must carry that version. The compiler's output is cached
# (ccache; in CCACHE_DIR where that is set), and every build is made in the
# same folder, so every build after the first is little more than a link.
# Each version's packages and .changes are kept in build-deb/versions/VERSION/
# (ci/debian.sh upgrades to the snapshot's from a repository). Installs what
# it needs (as root, or through sudo).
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
