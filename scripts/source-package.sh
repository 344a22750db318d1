#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian source package of a commit (HEAD unless named) in
# build-deb/: the upstream tarball vireta_VERSION.orig.tar.xz, made from the
# commit alone by git archive and holding all but debian/, and the .dsc with
# debian/ in its debian.tar.xz. The
# tarball is the same bytes every time: git archive dates every member by the
# commit, and xz packs on one thread. Refuses a tree with uncommitted changes,
# and a commit whose CMake project version and debian/changelog disagree.
#   sh scripts/source-package.sh [COMMIT]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-missing.sh git dpkg-dev xz-utils

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}") || fail "no commit ${1:-HEAD}"
[ -z "$(git status --porcelain)" ] \
    || fail "the tree has uncommitted changes; commit or stash them first:
$(git status --short)"

version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project(Vireta VERSION \([0-9.]*\) .*/\1/p')
[ -n "$version" ] || fail "no project(Vireta VERSION ...) in $commit's CMakeLists.txt"
debian_version=$(git show "$commit:debian/changelog" | sed -n '1s/^vireta (\([^)]*\)).*/\1/p')
[ "${debian_version%-*}" = "$version" ] \
    || fail "$commit: CMakeLists.txt gives version $version, debian/changelog $debian_version"

out=build-deb
rm -rf "$out"/vireta-* "$out"/vireta_*
mkdir -p "$out"
orig=$out/vireta_$version.orig.tar.xz
git -c tar.umask=0022 archive --format=tar --prefix="vireta-$version/" "$commit" -- . ":(exclude)debian" | xz -6 -T1 >"$orig"
echo "upstream tarball: $orig $(sha256sum <"$orig" | cut -d' ' -f1)"
tar -C "$out" -xJf "$orig"
git archive --format=tar "$commit" debian | tar -C "$out/vireta-$version" -x
(cd "$out" && dpkg-source --build "vireta-$version" >/dev/null)
echo "source package: $out/vireta_$debian_version.dsc"
