#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI stage: the release command and the watch file, in a throwaway clone of
# HEAD, root or not. The release command refuses what it must, each with one
# line, and changes nothing then (a weak or expiring key among them); it
# releases 2.0.1, signed by a key made for
# this check alone, which builds that tree and passes every test; its tarball is the same bytes when made again elsewhere,
# and is the Debian orig tarball; --check fails when the versioned files
# disagree. Then uscan, with debian/watch pointed at dist/ served on
# 127.0.0.1 and the throwaway public key as the release key, finds 2.0.1,
# downloads it, checks its signature and makes the orig tarball of the bytes
# released; a tampered tarball fails the signature check.
#   sh ci/upstream-release.sh
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
# shellcheck source=ci/throwaway.sh
. ci/throwaway.sh
sh scripts/install-missing.sh git xz-utils dpkg-dev devscripts libwww-perl gpgv gnupg python3

head=$(git rev-parse HEAD)
work=$(mktemp -d)
server=""
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    throwaway_keyring_end
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
throwaway_keyring "$work/gnupg"

git clone -q . "$work/vireta"
cd "$work/vireta"
git checkout -q --detach "$head"
git config user.name "Release check"
git config user.email check@invalid
# The release builds and tests this clone: a compiler cache (CI's) takes
# its paths as relative to it.
[ -z "${CCACHE_DIR:-}" ] || export CCACHE_BASEDIR="$PWD"

# A refusal (refused) leaves HEAD where it was.
refusal_state() { git rev-parse HEAD; }
refusal_change="made a commit"
echo "One fix." >"$work/notes"
refused "is not X.Y or X.Y.Z" sh scripts/release.sh 2.0.1-rc1 "$work/notes"
refused "is not X.Y or X.Y.Z" sh scripts/release.sh v2.0.1 "$work/notes"
refused "is not X.Y or X.Y.Z" sh scripts/release.sh 2 "$work/notes"
refused "is not greater than the last release, 2.0" sh scripts/release.sh 2.0 "$work/notes"
refused "is not greater than the last release, 2.0" sh scripts/release.sh 1.9.9 "$work/notes"
refused "no notes in /dev/null" sh scripts/release.sh 2.0.1 /dev/null
refused "VIRETA_SIGNING_KEY names 'nobody@invalid', and gpg cannot sign with it" \
    env VIRETA_SIGNING_KEY=nobody@invalid sh scripts/release.sh 2.0.1 "$work/notes"
git tag -a -m "Not a release" v2.0.1
refused "tag v2.0.1 exists already" sh scripts/release.sh 2.0.1 "$work/notes"
git tag -d v2.0.1 >/dev/null
echo >>README.md
refused "the tree has uncommitted changes" sh scripts/release.sh 2.0.1 "$work/notes"
git checkout -q README.md
[ -z "$(git status --porcelain)" ] || fail "a refusal left the tree changed: $(git status --short)"

key=$(throwaway_key "Vireta release check <check@invalid>" ed25519 never)
echo "Throwaway release key: $key"
# Keys the release refuses: too weak for apt 3.0, and about to expire.
throwaway_key "Weak key <weak@invalid>" rsa2048 never >/dev/null
throwaway_key "Expiring key <soon@invalid>" ed25519 30d >/dev/null
refused "signs with RSA of 2048 bits, which apt 3.0 warns on" \
    env VIRETA_SIGNING_KEY=weak@invalid sh scripts/release.sh 2.0.1 "$work/notes"
refused "expires on $(date -u -d '+30 days' +%Y-%m-%d), within 180 days" \
    env VIRETA_SIGNING_KEY=soon@invalid sh scripts/release.sh 2.0.1 "$work/notes"
printf '%s\n' "The help page's formulas & terms <reworded>." "A second change, with a long line that dch wraps over two lines of the changelog entry." >"$work/notes"
echo "\$ VIRETA_SIGNING_KEY=$key sh scripts/release.sh 2.0.1 - <notes"
VIRETA_SIGNING_KEY=$key sh scripts/release.sh 2.0.1 - <"$work/notes"
tarball=dist/vireta-2.0.1.tar.xz

[ "$(git log -1 --format=%s)" = "Release 2.0.1" ] || fail "the release commit is '$(git log -1 --format=%s)'"
[ "$(git cat-file -t v2.0.1)" = tag ] || fail "v2.0.1 is not an annotated tag"
[ "$(git rev-parse 'v2.0.1^{commit}')" = "$(git rev-parse HEAD)" ] || fail "v2.0.1 is not the release commit"
git verify-tag v2.0.1 2>/dev/null || fail "v2.0.1's signature does not verify"
[ "$(sed -n 's/^project(Vireta VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)" = 2.0.1 ] \
    || fail "CMakeLists.txt's project(VERSION) is not 2.0.1"
[ "$(dpkg-parsechangelog -S Version)" = 2.0.1-1 ] || fail "debian/changelog's entry is not 2.0.1-1"
changes=$(dpkg-parsechangelog -S Changes | tr -s ' \n' '  ')
while IFS= read -r note; do
    case "$changes" in *"$note"*) ;; *) fail "debian/changelog 2.0.1-1 does not say: $note" ;; esac
done <"$work/notes"
sh scripts/release.sh --check
(cd dist && sha256sum -c SHA256SUMS) || fail "dist/SHA256SUMS does not match"
gpg --batch --verify "$tarball.asc" "$tarball" 2>&1 | grep "Good signature" || fail "$tarball.asc does not verify"
members=$(tar -tJf "$tarball")
echo "$members" | grep -qvx 'vireta-2\.0\.1/.*' && fail "$tarball has members outside vireta-2.0.1/"
echo "$members" | grep -q '^vireta-2\.0\.1/debian/' && fail "$tarball holds debian/"
echo "$members" | grep -qx 'vireta-2\.0\.1/CMakeLists\.txt' || fail "$tarball has no vireta-2.0.1/CMakeLists.txt"

# The same bytes from another clone, made under another umask.
git -c advice.detachedHead=false clone -q --branch v2.0.1 . "$work/again"
(cd "$work/again" && umask 077 && sh scripts/release.sh --tarball v2.0.1 "$work/again.tar.xz")
cmp "$tarball" "$work/again.tar.xz" || fail "$tarball is not the same bytes made again"
echo "Made again in another clone: the same bytes"
sh scripts/source-package.sh >/dev/null
cmp "$tarball" build-deb/vireta_2.0.1.orig.tar.xz || fail "the orig tarball is not $tarball"
echo "scripts/source-package.sh's orig tarball: the same bytes"

# --check fails when a file disagrees.
sed -i 's/"Vireta 2\.0\.1"/"Vireta 2.0.2"/' packaging/vireta.1
refused "packaging/vireta.1 gives version 2.0.2, CMakeLists.txt 2.0.1" sh scripts/release.sh --check
git checkout -q packaging/vireta.1
sed -i 's/formulas & terms/terms/' debian/changelog
! output=$(sh scripts/release.sh --check 2>&1) || fail "--check passes with the changelog's notes changed"
echo "$output" | grep -q "^FAIL: debian/changelog 2.0.1-1 lists" || fail "--check: $output"
echo "refused: --check with the changelog's notes changed -> $(echo "$output" | head -n 1)"
git checkout -q debian/changelog

# uscan, where the package is at 2.0-1, against dist/ served on 127.0.0.1.
serve=$work/serve
cp -r dist "$serve"
serve_folder "$serve" "$work/server.log"
url=http://127.0.0.1:$port/
mkdir "$work/package"
git archive 'v2.0.1~1' debian | tar -C "$work/package" -x
mkdir -p "$work/package/debian/upstream"
sed -e "s|https://orbelle.app/vireta/releases/|$url|" -e 's/^#opts=/opts=/' debian/watch >"$work/package/debian/watch"
grep -q "^opts=pgpsigurlmangle=" "$work/package/debian/watch" && grep -q "^$url " "$work/package/debian/watch" \
    || fail "debian/watch has no commented opts=pgpsigurlmangle= line, or not the releases' address"
gpg --batch --armor --export "$key" >"$work/package/debian/upstream/signing-key.asc"

# uscan_run DESTDIR: uscan's verbose output, which it also keeps in
# DESTDIR.log, and its exit status.
uscan_run() {
    mkdir -p "$1"
    status=0
    (cd "$work/package" && env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY no_proxy=127.0.0.1 \
        uscan --no-conf --verbose --destdir "$1") >"$1.log" 2>&1 || status=$?
    sed 's/^/    /' "$1.log"
    return "$status"
}
echo "\$ uscan --no-conf --verbose (release 2.0.1 served at $url)"
uscan_run "$work/download" || fail "uscan failed"
log=$(cat "$work/download.log")
echo "$log" | grep -q "Newest version of vireta on remote site is 2.0.1, local version is 2.0\$" \
    || fail "uscan did not find 2.0.1"
echo "$log" | grep -q "Good signature from \"Vireta release check <check@invalid>\"" \
    || fail "uscan did not check the signature"
[ -f "$work/download/vireta-2.0.1.tar.xz" ] || fail "uscan did not download vireta-2.0.1.tar.xz"
cmp "$tarball" "$work/download/vireta_2.0.1.orig.tar.xz" || fail "uscan's orig tarball is not $tarball"
echo "uscan found 2.0.1, checked its signature, and its orig tarball is $tarball"

cp "$tarball" "$serve/vireta-2.0.1.tar.xz"
printf 'X' | dd of="$serve/vireta-2.0.1.tar.xz" bs=1 seek=4096 conv=notrunc 2>/dev/null
cmp -s "$tarball" "$serve/vireta-2.0.1.tar.xz" && fail "the tarball was not tampered with"
echo "\$ uscan --no-conf --verbose (one byte of the tarball changed)"
uscan_run "$work/tampered" && fail "uscan accepted a tampered tarball"
grep -q "BAD signature" "$work/tampered.log" || fail "uscan failed on the tampered tarball, but not for its signature"
[ ! -e "$work/tampered/vireta_2.0.1.orig.tar.xz" ] || fail "uscan made an orig tarball of the tampered tarball"
echo "uscan refused the tampered tarball: bad signature, no orig tarball"
