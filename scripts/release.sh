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
# project(VERSION), the manual page and the metainfo; then the command
# commits "Release VERSION", tags it vVERSION (annotated, with the notes) and
# writes dist/vireta-VERSION.tar.xz from the tag, dist/SHA256SUMS and, when
# VIRETA_SIGNING_KEY names a gpg key, the tarball's detached signature
# dist/vireta-VERSION.tar.xz.asc (the tag is then signed too).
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
    if [ -n "$key" ]; then
        gpg --batch --yes --local-user "$key" --detach-sign --output /dev/null /dev/null 2>/dev/null \
            || fail "VIRETA_SIGNING_KEY is '$key', and gpg cannot sign with it"
    fi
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
}

case "${1:-}" in
    --check) [ $# -eq 1 ] || fail "usage: sh scripts/release.sh --check"; check ;;
    --tarball) [ $# -eq 3 ] || fail "usage: sh scripts/release.sh --tarball COMMIT FILE"; tarball "$2" "$3" ;;
    -*|'') fail "usage: sh scripts/release.sh VERSION NOTES | --check | --tarball COMMIT FILE" ;;
    *)
        [ $# -eq 2 ] || fail "usage: sh scripts/release.sh VERSION NOTES (a file, one change a line; - for standard input)"
        sh scripts/install-missing.sh git xz-utils dpkg-dev devscripts python3 gnupg
        release "$1" "$2"
        ;;
esac
