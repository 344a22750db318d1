#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds built packages to Vireta's apt repository and writes its indices, as
# `sh scripts/release.sh --apt` publishes a release:
#
#   sh scripts/apt-repository.sh TREE [SUITE=DIR...]
#
# TREE       the repository to add to, changed in place: a copy of the
#            published one, or a new folder. The caller puts it in place
#            once this has succeeded.
# SUITE=DIR  the binary packages in DIR (every *.deb but debug symbols, all
#            architectures) and the .dsc with its files, added to the suite
#            SUITE (component main).
#
# vireta-archive-keyring, at the version of packaging/archive-keyring/
# changelog, is built here and added to every suite; it is also left as
# TREE/../vireta-archive-keyring_VERSION_all.deb, and as TREE/vireta-archive-
# keyring.deb for the README's commands. It holds the keys that
# VIRETA_KEYRING_KEYS names (fingerprints; by default those that sign), so
# that a new key reaches users before it signs. Without SUITE=DIR, only the
# keyring and the signatures are made anew: a change of key needs no
# release of Vireta.
#
# Files already in the pool stay there, and so stay listed: a user can
# still install an older version. A file of the same name with other
# contents is refused. The indices are apt-ftparchive's (Packages and
# Sources; which files are in which suite is read from the indices
# already published); the AppStream data for software centres is
# appstream-generator's, as Debian's archive makes it (dists/SUITE/main/dep11/,
# and the icons and screenshots it mirrors in media/); apt-ftparchive's
# Release lists both, with every index also under by-hash/ (the last
# generation's kept, so that a client midway through an update still finds
# what its Release names), and is signed (InRelease and Release.gpg) by each
# key of VIRETA_SIGNING_KEY (fingerprints, space-separated; two while the
# key changes). VIRETA_APT_URL is the address the repository is published at
# (https://orbelle.app/vireta/apt by default), which the keyring package's
# apt source and pin and the AppStream media name.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh

[ $# -ge 1 ] || fail "usage: sh scripts/apt-repository.sh TREE [SUITE=DIR...]"
# shellcheck disable=SC2086 # a list of packages
sh scripts/install-missing.sh $repository_packages
keys=${VIRETA_SIGNING_KEY:-}
[ -n "$keys" ] || fail "no VIRETA_SIGNING_KEY: apt refuses an unsigned repository, so none is written"
# shellcheck disable=SC2086 # a list of keys
check_signing_keys $keys
url=${VIRETA_APT_URL:-https://orbelle.app/vireta/apt}
url=${url%/}
# The host, as apt's pins name a repository's origin: without its port.
host=${url#*://}
host=${host%%/*}
host=${host%:*}
mkdir -p "$1"
tree=$(realpath "$1")
shift
keyring_version=$(dpkg-parsechangelog -l packaging/archive-keyring/changelog -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lists"

# What each suite holds already, as paths in the pool, one a line.
for index in "$tree"/dists/*/main/binary-*/Packages "$tree"/dists/*/main/source/Sources; do
    [ -f "$index" ] || continue
    suite=${index#"$tree"/dists/}
    suite=${suite%%/*}
    awk '/^Filename: / { print $2 } /^Directory: / { dir = $2 }
         /^Files:/ { files = 1; next } files && /^ / { print dir "/" $3; next } { files = 0 }' "$index" \
        >>"$work/lists/$suite"
done

# add SUITE FILE: FILE into the pool, listed in SUITE; a file there already
# must be the same bytes.
add() {
    name=${2##*/}
    name=${name%%_*}
    to=pool/main/$(echo "$name" | cut -c1)/$name
    mkdir -p "$tree/$to"
    if [ -e "$tree/$to/${2##*/}" ]; then
        cmp -s "$2" "$tree/$to/${2##*/}" || case ${2##*/} in
            vireta-archive-keyring_*) fail "${2##*/} is in the repository already, with other contents (keys, suites or address): add an entry to packaging/archive-keyring/changelog" ;;
            *) fail "${2##*/} is in the repository already, with other contents: a published version is never replaced" ;;
        esac
    else
        cp "$2" "$tree/$to/"
    fi
    echo "$to/${2##*/}" >>"$work/lists/$1"
}

# The keyring package: the keys, the apt source and the pin, built
# reproducibly (the same keys, suites and address give the same bytes, dated
# by its changelog), for the suites the repository has.
suites=$(for arg; do echo "${arg%%=*}"; done; ls "$tree/dists" 2>/dev/null || true)
suites=$(echo "$suites" | grep . | sort -u | tr '\n' ' ')
suites=${suites% }
[ -n "$suites" ] || fail "no suite in $tree and none given: name SUITE=DIR"
package=$work/keyring
mkdir -p "$package/DEBIAN" "$package/usr/share/keyrings" "$package/usr/share/doc/vireta-archive-keyring" \
    "$package/etc/apt/preferences.d" "$package/usr/share/lintian/overrides"
# shellcheck disable=SC2086 # a list of keys
gpg --batch --export --export-options export-minimal ${VIRETA_KEYRING_KEYS:-$keys} \
    >"$package/usr/share/keyrings/vireta-archive-keyring.gpg"
for signing in $keys; do
    gpg --batch --no-default-keyring --keyring "$package/usr/share/keyrings/vireta-archive-keyring.gpg" \
        --list-keys -- "$signing" >/dev/null 2>&1 \
        || fail "VIRETA_KEYRING_KEYS lacks $signing, which signs: users could not check the repository"
done
sed "s/@VERSION@/$keyring_version/" packaging/archive-keyring/control >"$package/DEBIAN/control"
sed -e "s/@SUITES@/$(echo "$suites" | tr ' ' '|')/" -e "s|@URL@|$url/|" packaging/archive-keyring/postinst \
    >"$package/DEBIAN/postinst"
sed "s/@HOST@/$host/" packaging/archive-keyring/vireta.pref >"$package/etc/apt/preferences.d/vireta.pref"
echo /etc/apt/preferences.d/vireta.pref >"$package/DEBIAN/conffiles"
cp packaging/archive-keyring/postrm packaging/archive-keyring/triggers "$package/DEBIAN/"
cp packaging/archive-keyring/lintian-overrides "$package/usr/share/lintian/overrides/vireta-archive-keyring"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/archive-keyring/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
doc=$package/usr/share/doc/vireta-archive-keyring
cp packaging/archive-keyring/copyright "$doc/"
gzip -9nc packaging/archive-keyring/changelog >"$doc/changelog.gz"
chmod 0755 "$package/DEBIAN/postinst" "$package/DEBIAN/postrm"
find "$package" -type d -exec chmod 0755 {} +
find "$package" -type f ! -name postinst ! -name postrm -exec chmod 0644 {} +
(cd "$package" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
chmod 0644 "$package/DEBIAN/md5sums"
find "$package" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
keyring=$tree/../vireta-archive-keyring_${keyring_version}_all.deb
dpkg-deb --root-owner-group -Zxz --build "$package" "$work/vireta-archive-keyring_${keyring_version}_all.deb" >/dev/null
for suite in $suites; do add "$suite" "$work/vireta-archive-keyring_${keyring_version}_all.deb"; done
cp "$work/vireta-archive-keyring_${keyring_version}_all.deb" "$keyring"
# The newest under a name that the README's commands can give as it is.
cp "$keyring" "$tree/vireta-archive-keyring.deb"

for arg; do
    suite=${arg%%=*} dir=${arg#*=}
    [ -d "$dir" ] || fail "no folder $dir for $suite"
    found=""
    for deb in "$dir"/*.deb; do
        case $deb in *-dbgsym_*) continue ;; esac
        [ -f "$deb" ] || continue
        add "$suite" "$deb"
        found=1
    done
    [ -n "$found" ] || fail "no *.deb in $dir for $suite"
    for dsc in "$dir"/vireta_*.dsc; do
        [ -f "$dsc" ] || continue
        add "$suite" "$dsc"
        for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc"); do
            add "$suite" "$dir/$file"
        done
    done
done

# The indices, each suite's from its list alone; the files under by-hash/
# stay for apt-ftparchive to keep the last generation's.
[ ! -d "$tree/dists" ] || find "$tree/dists" -name by-hash -prune -o -type f -exec rm -f {} +
cat >"$work/generate.conf" <<END
Dir { ArchiveDir "$tree"; };
Default { Packages::Compress ". gzip xz"; Sources::Compress ". gzip xz"; };
TreeDefault {
    Directory "pool/";
    SrcDirectory "pool/";
    FileList "$work/lists/\$(DIST)_\$(ARCH)";
    SourceFileList "$work/lists/\$(DIST)_source";
};
END
asgen_suites=""
for suite in $suites; do
    sort -u "$work/lists/$suite" -o "$work/lists/$suite"
    archs=$(sed -n 's/.*_\([a-z0-9]*\)\.deb$/\1/p' "$work/lists/$suite" | grep -vx all | sort -u | tr '\n' ' ')
    archs=${archs% }
    # apt-ftparchive names each list by the tree, dists/SUITE.
    mkdir -p "$work/lists/dists"
    mkdir -p "$tree/dists/$suite/main/source"
    for arch in $archs; do
        mkdir -p "$tree/dists/$suite/main/binary-$arch"
        grep -E "_($arch|all)\.deb\$" "$work/lists/$suite" >"$work/lists/dists/${suite}_$arch"
    done
    grep '\.dsc$' "$work/lists/$suite" >"$work/lists/dists/${suite}_source" || true
    sections=source
    [ -s "$work/lists/dists/${suite}_source" ] || sections=""
    echo "Tree \"dists/$suite\" { Sections \"main\"; Architectures \"$archs $sections\"; };" >>"$work/generate.conf"
    asgen_suites="$asgen_suites${asgen_suites:+, }\"$suite\": { \"sections\": [\"main\"], \"architectures\": [$(echo "$archs" | sed 's/[a-z0-9]*/"&"/g; s/ /, /g')] }"
    eval "archs_$suite=\"\$archs\""
done
apt-ftparchive --no-contents generate "$work/generate.conf" >"$work/generate.log" 2>&1 \
    || { cat "$work/generate.log" >&2; fail "apt-ftparchive could not write the indices"; }
if grep -E '^[EW]:' "$work/generate.log" >&2; then fail "apt-ftparchive warned, above"; fi

# The AppStream data, from the packages as the indices list them.
mkdir "$work/asgen"
cat >"$work/asgen/asgen-config.json" <<END
{
  "ProjectName": "Vireta",
  "ArchiveRoot": "$tree",
  "Backend": "debian",
  "MediaBaseUrl": "$url/media",
  "Features": { "screenshotVideos": false },
  "Suites": { $asgen_suites }
}
END
for suite in $suites; do
    # The generator reads the suite's languages from its Release, signed
    # only once the AppStream data is in.
    apt-ftparchive release "$tree/dists/$suite" >"$work/Release"
    mv "$work/Release" "$tree/dists/$suite/InRelease"
    appstream-generator process --workspace "$work/asgen" "$suite" >"$work/asgen.log" 2>&1 \
        || { cat "$work/asgen.log" >&2; fail "appstream-generator failed for $suite"; }
    if grep -E ' - (ERROR|WARNING|CRITICAL): ' "$work/asgen.log" >&2; then
        fail "appstream-generator reported the errors or warnings above for $suite"
    fi
    # Its hints on each package: a screenshot it could not fetch, say, is a
    # warning there, and would leave the software centres without it.
    problems=$(python3 - "$work/asgen/export/hints/$suite" <<'END'
import glob, gzip, json, os, sys
definitions = json.load(open(os.path.join(sys.argv[1], "hint-definitions.json")))
for name in glob.glob(os.path.join(sys.argv[1], "main", "Hints-*.json.gz")):
    for entry in json.load(gzip.open(name)):
        for cid, hints in entry["hints"].items():
            for hint in hints:
                if definitions.get(hint["tag"], {}).get("severity") in ("error", "warning", None):
                    print(f"{entry['package']} {cid}: {hint['tag']} {hint.get('vars', '')}")
END
    )
    [ -z "$problems" ] || fail "appstream-generator's hints for $suite: $(echo "$problems" | tr '\n' ';')"
    mkdir -p "$tree/dists/$suite/main/dep11"
    cp "$work/asgen/export/data/$suite/main/"* "$tree/dists/$suite/main/dep11/"
    # apt fetches an index only when Release lists it uncompressed as well,
    # as Release lists each file it can check once uncompressed.
    gunzip -k "$tree/dists/$suite/main/dep11/"Components-*.yml.gz "$tree/dists/$suite/main/dep11/"icons-*.tar.gz
done
rm -rf "${tree:?}/media"
cp -r "$work/asgen/export/media" "$tree/media"

# Release lists every index, the AppStream data among them, each also under
# by-hash/, and is signed by every key that signs.
signers=""
for signing in $keys; do signers="$signers --local-user $signing"; done
for suite in $suites; do
    eval "archs=\$archs_$suite"
    apt-ftparchive -o APT::FTPArchive::DoByHash=true \
        -o APT::FTPArchive::Release::Origin=Orbelle -o APT::FTPArchive::Release::Label=Vireta \
        -o APT::FTPArchive::Release::Suite="$suite" -o APT::FTPArchive::Release::Codename="$suite" \
        -o APT::FTPArchive::Release::Components=main -o APT::FTPArchive::Release::Architectures="$archs" \
        -o APT::FTPArchive::Release::Description="Vireta for Debian $suite" \
        release "$tree/dists/$suite" >"$work/Release"
    mv "$work/Release" "$tree/dists/$suite/Release"
    # shellcheck disable=SC2086 # options
    gpg --batch --yes --quiet $signers --digest-algo SHA512 --clearsign \
        -o "$tree/dists/$suite/InRelease" "$tree/dists/$suite/Release"
    # shellcheck disable=SC2086 # options
    gpg --batch --yes --quiet $signers --digest-algo SHA512 --armor --detach-sign \
        -o "$tree/dists/$suite/Release.gpg" "$tree/dists/$suite/Release"
done
# The keyring package's keys, for those who set the source up by hand.
cp "$package/usr/share/keyrings/vireta-archive-keyring.gpg" "$tree/vireta-archive-keyring.pgp"
# shellcheck disable=SC2086 # a list of keys
gpg --batch --export --armor --export-options export-minimal ${VIRETA_KEYRING_KEYS:-$keys} \
    >"$tree/vireta-archive-keyring.asc"
echo "apt repository written in $tree, signed by $keys: $(cd "$tree" && find pool -name '*.deb' | wc -l) packages"
