#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian source package of a commit (HEAD unless named) in
# build-deb/: the upstream tarball vireta_UPSTREAM.orig.tar.xz, UPSTREAM being
# debian/changelog's version without epoch and revision, and the .dsc with
# debian/ in its debian.tar.xz. The upstream tarball is the commit's release
# tarball (sh scripts/release.sh --tarball), so a release's is byte for byte
# the one published. Refuses a tree with uncommitted changes.
#   sh scripts/source-package.sh [COMMIT]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-missing.sh git dpkg-dev xz-utils

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}") || fail "no commit ${1:-HEAD}"
[ -z "$(git status --porcelain)" ] \
    || fail "the tree has uncommitted changes; commit or stash them first:
$(git status --short)"

debian_version=$(git show "$commit:debian/changelog" | sed -n '1s/^vireta (\([^)]*\)).*/\1/p')
[ -n "$debian_version" ] || fail "$commit: no version in debian/changelog's first line"
upstream=${debian_version#*:}
upstream=${upstream%-*}

out=build-deb
rm -rf "$out"/vireta-* "$out"/vireta_*
mkdir -p "$out"
orig=$out/vireta_$upstream.orig.tar.xz
sh scripts/release.sh --tarball "$commit" "$orig"
echo "upstream tarball: $orig $(sha256sum <"$orig" | cut -d' ' -f1)"
top=$(tar -tJf "$orig" | sed -n '1s|/.*||p')
tar -C "$out" -xJf "$orig"
git archive --format=tar "$commit" debian | tar -C "$out/$top" -x
(cd "$out" && dpkg-source --build "$top" >/dev/null)
echo "source package: $out/vireta_$debian_version.dsc"
