#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Releases Vireta, and checks that the files carrying its version agree.
#
#   sh scripts/release.sh VERSION NOTES
# releases VERSION (X.Y or X.Y.Z, greater than the last) from a committed
# tree. NOTES is a file (- for standard input) with the release's changes,
# one a line, for its users. They go into the metainfo's <releases>, the one
# place each release's notes are kept; the debian/changelog entry VERSION-1
# is made from them there with dch. The version goes into CMake's
# project(VERSION), the manual page and the metainfo; the README's test
# command (scripts/test.sh) must pass at that version, or nothing is
# committed. Then the command commits "Release VERSION", tags it vVERSION
# (annotated, with the notes) and writes dist/vireta-VERSION.tar.xz from the
# tag, dist/SHA256SUMS and, when VIRETA_SIGNING_KEY names a gpg key, the
# tarball's detached signature dist/vireta-VERSION.tar.xz.asc (the tag is
# then signed too).
#
#   VIRETA_SIGNING_KEY=KEY sh scripts/release.sh --apt VERSION
# adds release VERSION, from its tag, to the signed apt repository dist/apt:
# for Debian 12 and 13, each binary VERSION-1~deb12u1 or VERSION-1~deb13u1,
# built and checked by scripts/sbuild.sh as CI builds them (amd64 natively,
# arm64 and i386 cross-built, their tests run under emulation); then
# scripts/apt-repository.sh writes the repository, with
# vireta-archive-keyring, into a new tree, which replaces dist/apt only once
# everything is built and written; scripts/apt-publish.sh uploads it. Runs
# as root, as the builds do.
# KEY (fingerprints, space-separated while the key changes) signs the
# repository; VIRETA_KEYRING_KEYS names the keys the keyring package holds.
# VIRETA_APT_SUITES and VIRETA_APT_ARCHS name fewer suites or
# architectures, for a check; a repository so made is not for publishing.
#
#   sh scripts/release.sh --check
# checks that CMake's project(VERSION), the manual page, the metainfo's
# newest release and debian/changelog's newest entry give one version, that
# the manual page and the metainfo give one date, and that the changelog
# entry lists the metainfo's notes.
#
#   sh scripts/release.sh --tarball COMMIT FILE
# writes the release tarball of COMMIT to FILE: every file but debian/, under
# vireta-VERSION/, dated by the commit and packed by xz on one thread, so the
# same bytes each time. The Debian orig tarball is made by this too
# (scripts/source-package.sh), so a release's is its release tarball.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh

metainfo=packaging/app.orbelle.Vireta.metainfo.xml
manpage=packaging/vireta.1

# project_version [COMMIT]: CMake's project(VERSION) in COMMIT, or in the tree.
project_version() {
    if [ $# -eq 1 ]; then git show "$1:CMakeLists.txt"; else cat CMakeLists.txt; fi \
        | sed -n 's/^project(Vireta VERSION \([0-9.]*\) .*/\1/p'
}

# tarball COMMIT FILE: the release tarball of COMMIT.
tarball() {
    prefix=vireta-$(project_version "$1")
    [ "$prefix" != vireta- ] || fail "no project(Vireta VERSION ...) in $1's CMakeLists.txt"
    git -c tar.umask=0022 archive --format=tar --prefix="$prefix/" "$1" -- . ":(exclude)debian" \
        | xz -6 -T1 >"$2"
}

# newest_release: the metainfo's newest release, as lines: its version, its
# date, then each note with its white space as one space.
newest_release() {
    python3 - "$metainfo" <<'END'
import sys
import xml.etree.ElementTree as ET
release = ET.parse(sys.argv[1]).find("releases/release")
if release is None:
    sys.exit(f"FAIL: {sys.argv[1]} has no <release>")
print(release.get("version"), release.get("date"), sep="\n")
for item in release.iterfind("description//li"):
    print(" ".join("".join(item.itertext()).split()))
END
}

# changelog_notes: the newest debian/changelog entry's items, one a line.
changelog_notes() {
    dpkg-parsechangelog -l debian/changelog -S Changes | awk '
        /^  \* / { if (item != "") print item; item = substr($0, 5); next }
        /^    [^ ]/ { sub(/^ +/, ""); item = item " " $0 }
        END { if (item != "") print item }'
}

check() {
    sh scripts/install-missing.sh dpkg-dev python3
    project=$(project_version)
    [ -n "$project" ] || fail "CMakeLists.txt has no project(Vireta VERSION ...) line"
    newest=$(newest_release)
    newest_notes=$(echo "$newest" | tail -n +3)
    manpage_version=$(sed -n 's/^\.TH VIRETA 1 "[^"]*" "Vireta \([^"]*\)".*/\1/p' "$manpage")
    manpage_date=$(sed -n 's/^\.TH VIRETA 1 "\([^"]*\)".*/\1/p' "$manpage")
    changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
    upstream=${changelog_version#*:}
    upstream=${upstream%-*}
    status=0
    for found in "$manpage:$manpage_version" "$metainfo:$(echo "$newest" | sed -n 1p)" \
                 "debian/changelog:$upstream"; do
        [ "${found#*:}" = "$project" ] \
            || { echo "FAIL: ${found%%:*} gives version ${found#*:}, CMakeLists.txt $project" >&2; status=1; }
    done
    [ "$manpage_date" = "$(echo "$newest" | sed -n 2p)" ] \
        || { echo "FAIL: $manpage is dated $manpage_date, $metainfo's newest release $(echo "$newest" | sed -n 2p)" >&2; status=1; }
    [ -n "$newest_notes" ] || { echo "FAIL: $metainfo's newest release has no notes (<description> with <li> items)" >&2; status=1; }
    [ "$(changelog_notes)" = "$newest_notes" ] \
        || { printf 'FAIL: debian/changelog %s lists\n%s\nnot the notes of %s:\n%s\n' \
                    "$changelog_version" "$(changelog_notes)" "$metainfo" "$newest_notes" >&2; status=1; }
    [ "$status" -eq 0 ] || exit 1
    echo "Versioned files agree: $project, dated $manpage_date, with debian/changelog $changelog_version"
}

# release VERSION NOTES
release() {
    version=$1
    echo "$version" | grep -Eqx '[0-9]+\.[0-9]+(\.[0-9]+)?' \
        || fail "version '$version' is not X.Y or X.Y.Z (digits only)"
    [ -z "$(git status --porcelain)" ] \
        || fail "the tree has uncommitted changes; commit or stash them first"
    ! git rev-parse -q --verify "refs/tags/v$version" >/dev/null \
        || fail "tag v$version exists already"
    last=$(project_version)
    newest_tag=$(git tag -l 'v[0-9]*' | sed 's/^v//' | sort -V | tail -n 1)
    for earlier in "$last" $newest_tag; do
        dpkg --compare-versions "$version" gt "$earlier" \
            || fail "version $version is not greater than the last release, $earlier"
    done
    key=${VIRETA_SIGNING_KEY:-}
    [ -z "$key" ] || check_signing_keys "$key"
    notes=$(cat -- "$2") || fail "cannot read the notes from $2"
    notes=$(echo "$notes" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//; /^$/d')
    [ -n "$notes" ] || fail "no notes in $2: write the release's changes, one a line"
    check >/dev/null

    date=$(date -u +%Y-%m-%d)
    sed -i "s/^project(Vireta VERSION [0-9.]* /project(Vireta VERSION $version /" CMakeLists.txt
    sed -i "s/^\.TH VIRETA 1 \"[^\"]*\" \"Vireta [^\"]*\"/.TH VIRETA 1 \"$date\" \"Vireta $version\"/" "$manpage"
    entry=$(echo "$notes" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s|.*|          <li>&</li>|')
    awk -v head="    <release version=\"$version\" date=\"$date\">" -v items="$entry" '
        { print }
        /^ *<releases>$/ {
            print head; print "      <description>"; print "        <ul>"; print items
            print "        </ul>"; print "      </description>"; print "    </release>"
        }' "$metainfo" >"$metainfo.new"
    mv "$metainfo.new" "$metainfo"

    # The changelog entry is signed off as the last one was, unless the
    # releaser says otherwise.
    if [ -z "${DEBEMAIL:-}${DEBFULLNAME:-}" ]; then
        DEBEMAIL=$(dpkg-parsechangelog -l debian/changelog -S Maintainer)
        export DEBEMAIL
    fi
    option="--newversion $version-1"
    newest_release | tail -n +3 | while IFS= read -r note; do
        # shellcheck disable=SC2086
        dch --changelog debian/changelog $option --distribution unstable --force-distribution \
            --urgency medium --no-auto-nmu --nomultimaint -- "$note"
        option=--append
    done
    check

    # The README's test command on the new version: a release whose tests
    # fail is neither committed nor tagged, and the tree is left as it was.
    mkdir -p build
    log=$PWD/build/release-test.log
    echo "Testing $version: sh scripts/test.sh, its output in $log"
    if ! sh scripts/test.sh >"$log" 2>&1; then
        # QtTest's failing functions and CTest's failing tests, by name.
        failed=$(sed -n 's/^FAIL!  : \([^ ]*\) .*/\1/p; s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*)$/\1/p' "$log" \
            | sort -u | tr '\n' ' ')
        git checkout -q -- CMakeLists.txt "$manpage" "$metainfo" debian/changelog
        fail "version $version fails its tests${failed:+ (${failed% })}, as $log shows; mend them, then release again"
    fi

    git commit -q -m "Release $version" -- CMakeLists.txt "$manpage" "$metainfo" debian/changelog
    message=$(printf 'Vireta %s\n\n%s\n' "$version" "$(echo "$notes" | sed 's/^/- /')")
    if [ -n "$key" ]; then
        git tag -s -u "$key" -m "$message" "v$version"
    else
        git tag -a -m "$message" "v$version"
    fi
    echo "Committed \"Release $version\", tagged v$version"

    mkdir -p dist
    file=dist/vireta-$version.tar.xz
    tarball "v$version^{commit}" "$file"
    (cd dist && sha256sum vireta-*.tar.xz >SHA256SUMS)
    echo "$file $(sha256sum <"$file" | cut -d' ' -f1)"
    echo "dist/SHA256SUMS"
    if [ -n "$key" ]; then
        gpg --batch --yes --local-user "$key" --armor --detach-sign --output "$file.asc" "$file"
        echo "$file.asc, signed by $key"
    else
        echo "Unsigned: VIRETA_SIGNING_KEY is not set"
    fi
    echo "To publish: dist/'s files at https://orbelle.app/vireta/releases/, and git push origin v$version"
    echo "Next, the binary packages and the apt repository: VIRETA_SIGNING_KEY=KEY sh scripts/release.sh --apt $version"
}

# The Debian releases the repository serves, and the suffix of each one's
# binaries: "~" sorts before anything, so Debian's own VERSION-1 would
# replace either, and deb13 sorts after deb12, so moving from Debian 12 to 13
# brings the Debian 13 build.
apt_suffix() {
    case "$1" in
        bookworm) echo "~deb12u1" ;;
        trixie) echo "~deb13u1" ;;
        *) return 1 ;;
    esac
}

# apt_release VERSION: the release's binary packages into dist/apt.
apt_release() {
    version=$1
    keys=${VIRETA_SIGNING_KEY:-}
    [ -n "$keys" ] || fail "--apt needs VIRETA_SIGNING_KEY: apt refuses an unsigned repository, so none is published"
    # shellcheck disable=SC2086 # a list of keys
    check_signing_keys $keys
    git rev-parse -q --verify "refs/tags/v$version" >/dev/null \
        || fail "no tag v$version: release it first with sh scripts/release.sh $version NOTES"
    suites=${VIRETA_APT_SUITES:-bookworm trixie}
    archs=${VIRETA_APT_ARCHS:-amd64 arm64 i386}
    for suite in $suites; do
        apt_suffix "$suite" >/dev/null || fail "no Debian release '$suite' in the repository: bookworm or trixie"
    done
    work=$(mktemp -d /var/tmp/vireta-apt-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    logs=dist/build-logs/$version
    mkdir -p "$logs"
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "v$version^{commit}")
    maintainer=$(git show "v$version:debian/changelog" | sed -n '1,/^ -- /s/^ -- \(.*>\)  .*/\1/p')
    native=$(dpkg --print-architecture)
    repository=""
    for suite in $suites; do
        suffix=$(apt_suffix "$suite")
        for arch in $archs; do
            host=""
            [ "$arch" = "$native" ] || host="--host $arch"
            echo "vireta $version-1$suffix for $suite $arch"
            # shellcheck disable=SC2086 # --host ARCH, or nothing
            sh scripts/sbuild.sh "$suite" "v$version" "$work/$suite" $host --no-source -d "$suite" \
                --append-to-version="$suffix" -m "$maintainer" --binNMU-timestamp="$SOURCE_DATE_EPOCH" \
                >"$logs/$suite-$arch.out" 2>&1 \
                || { tail -n 5 "$logs/$suite-$arch.out" >&2; fail "no build of vireta $version for $suite $arch, so nothing is published: see $logs/"; }
            cp "$work/$suite/sbuild-$arch.log" "$logs/$suite-$arch.log"
        done
        [ -f "$work/$suite/vireta_$version-1.dsc" ] || fail "the source package of v$version is not $version-1: see $logs/"
        repository="$repository $suite=$work/$suite"
    done

    # A new tree, which replaces the published one only when it is whole.
    new=dist/apt.new
    rm -rf "$new"
    [ ! -d dist/apt ] || cp -a dist/apt "$new"
    # shellcheck disable=SC2086
    sh scripts/apt-repository.sh "$new" $repository
    if [ -z "${VIRETA_APT_SUITES:-}${VIRETA_APT_ARCHS:-}" ]; then
        for suite in bookworm trixie; do
            for arch in amd64 arm64 i386; do
                grep -q "^Version: $version-1$(apt_suffix "$suite")\$" "$new/dists/$suite/main/binary-$arch/Packages" 2>/dev/null \
                    || fail "the repository lacks vireta $version for $suite $arch, so it is not published"
            done
        done
    else
        echo "Only $suites for $archs (VIRETA_APT_SUITES, VIRETA_APT_ARCHS): not for publishing"
    fi
    rm -rf dist/apt.old
    [ ! -d dist/apt ] || mv dist/apt dist/apt.old
    mv "$new" dist/apt
    rm -rf dist/apt.old
    echo "dist/apt: vireta $version for $suites, $archs; signed by $keys"
    ls dist/vireta-archive-keyring_*_all.deb | sort -V | tail -n 1
    echo "To publish: sh scripts/apt-publish.sh dist/apt HOST:PATH, for ${VIRETA_APT_URL:-https://orbelle.app/vireta/apt}/, and the keyring package at https://orbelle.app/vireta/releases/"
}

case "${1:-}" in
    --check) [ $# -eq 1 ] || fail "usage: sh scripts/release.sh --check"; check ;;
    --tarball) [ $# -eq 3 ] || fail "usage: sh scripts/release.sh --tarball COMMIT FILE"; tarball "$2" "$3" ;;
    --apt)
        [ $# -eq 2 ] || fail "usage: VIRETA_SIGNING_KEY=KEY sh scripts/release.sh --apt VERSION"
        [ "$(id -u)" -eq 0 ] || fail "--apt builds in chroots of its own: run it as root"
        sh scripts/install-missing.sh git xz-utils dpkg-dev gnupg
        apt_release "$2"
        ;;
    -*|'') fail "usage: sh scripts/release.sh VERSION NOTES | --apt VERSION | --check | --tarball COMMIT FILE" ;;
    *)
        [ $# -eq 2 ] || fail "usage: sh scripts/release.sh VERSION NOTES (a file, one change a line; - for standard input)"
        sh scripts/install-missing.sh git xz-utils dpkg-dev devscripts python3 gnupg
        release "$1" "$2"
        ;;
esac
