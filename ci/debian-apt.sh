#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as users get it from an archive: in a fresh root of a
# Debian release, `apt install vireta` from a local repository signed with a
# throwaway key (the key in /etc/apt/keyrings, named by Signed-By in a deb822
# sources entry); then a newer build of the package in the same repository,
# which `apt upgrade` must install. Checks too that apt refuses the
# repository under another key, so the signature is what apt trusts.
#
#   sh ci/debian-apt.sh DIR [RELEASE]
#
# DIR      the built package: vireta_*.deb, and the .dsc with its tarballs
#          (without them, the source is this clone's commit)
# RELEASE  the Debian release it was built for (trixie by default)
#
# The newer build is a binNMU, 2.0-1+b1: the source rebuilt unchanged, with
# the changelog entry that sbuild --make-binNMU writes, as the archive itself
# rebuilds a package. It is built without its tests (the build in DIR ran
# them), in a root of the release of its own, so the install root stays
# fresh. Run as root.
set -eu
# shellcheck source=ci/debian-root.sh
. "$(dirname "$0")/debian-root.sh"
check_packages "${1:-}" "${2:-trixie}" gpg apt-utils

# The throwaway keys: the repository's, and another that apt must not take
# for it.
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Vireta local repository <ci@orbelle.app>' ed25519 sign 1d
gpg --batch --quiet --passphrase '' --quick-gen-key 'Some other repository <other@orbelle.app>' ed25519 sign 1d
gpg --batch --export 'Vireta local repository' >"$work/vireta.gpg"
gpg --batch --export 'Some other repository' >"$work/other.gpg"

# publish: the flat repository's indices for the packages in it, signed.
repo=$work/repo
mkdir -p "$repo"
chmod 755 "$work" "$repo"
publish() {
    (
        cd "$repo"
        apt-ftparchive packages . >Packages
        apt-ftparchive -o APT::FTPArchive::Release::Origin=Orbelle \
            -o APT::FTPArchive::Release::Label=Vireta -o APT::FTPArchive::Release::Suite=local \
            release . >Release
        rm -f InRelease Release.gpg
        gpg --batch --quiet --local-user 'Vireta local repository' --digest-algo SHA512 --clearsign -o InRelease Release
        gpg --batch --quiet --local-user 'Vireta local repository' --digest-algo SHA512 -abs -o Release.gpg Release
    )
}

echo "== the newer build: a binNMU of the source in a Debian $release root"
make_root "$release" "$work/build" build-essential debhelper dpkg-dev
mkdir -p "$work/build/src"
if dsc=$(ls "$input"/vireta_*.dsc 2>/dev/null | head -n 1) && [ -n "$dsc" ]; then
    echo "source: $dsc"
    in_root "$work/build" "cd /src && dpkg-source -x /input/$(basename "$dsc") vireta >/dev/null" "$input" /input
else
    echo "source: this clone's commit $(git rev-parse --short HEAD) ($input has no .dsc)"
    git archive --prefix=vireta/ HEAD | tar -x -C "$work/build/src"
fi
version=$(in_root "$work/build" "cd /src/vireta && dpkg-parsechangelog -S Version")
binnmu=$version+b1
{
    printf 'vireta (%s) %s; urgency=low, binary-only=yes\n\n' "$binnmu" "$release"
    printf '  * Binary-only non-maintainer upload for %s; no source changes.\n' "$(dpkg --print-architecture)"
    printf '  * Rebuild, to check the upgrade from a local repository.\n\n'
    printf ' -- Vireta CI <ci@orbelle.app>  %s\n\n' "$(date -R)"
    cat "$work/build/src/vireta/debian/changelog"
} >"$work/changelog"
mv "$work/changelog" "$work/build/src/vireta/debian/changelog"
in_root "$work/build" "cd /src/vireta && apt-get update -q >/dev/null && apt-get build-dep -q -y -P nocheck ./ >/dev/null \
    && DEB_BUILD_OPTIONS='nocheck parallel=2' dpkg-buildpackage -B -us -uc -Pnocheck >/src/build.log 2>&1" \
    || { tail -n 40 "$work/build/src/build.log"; fail "the binNMU $binnmu did not build"; }
ls "$work/build/src/vireta_${binnmu}_"*.deb >/dev/null 2>&1 || fail "the binNMU build made no vireta_${binnmu}_*.deb"
echo "built $(cd "$work/build/src" && ls vireta*_"$binnmu"_*.deb | tr '\n' ' ')"

echo "== Debian $release: apt install vireta from the local repository"
make_root "$release" "$work/root"
cp "$input"/vireta*_*.deb "$repo/"
publish
mkdir -p "$work/root/etc/apt/keyrings"
cp "$work/vireta.gpg" "$work/other.gpg" "$work/root/etc/apt/keyrings/"
sources() {
    cat <<END
Types: deb
URIs: file:/srv/repo/
Suites: ./
Signed-By: /etc/apt/keyrings/$1.gpg
END
}
# Under another key apt must refuse the repository.
sources other >"$work/root/etc/apt/sources.list.d/vireta.sources"
if in_root "$work/root" "apt-get update -q" "$repo" /srv/repo >"$work/refused.log" 2>&1 \
        && ! grep -q '^[EW]:' "$work/refused.log"; then
    cat "$work/refused.log"
    fail "apt took the repository under a key that did not sign it"
fi
grep -E '^[EW]:' "$work/refused.log" | head -n 2
in_root "$work/root" "apt-get install -q -y vireta" "$repo" /srv/repo >/dev/null 2>&1 \
    && fail "apt installed vireta from a repository whose signature it could not check"
echo "under another key: refused, vireta not installed"

sources vireta >"$work/root/etc/apt/sources.list.d/vireta.sources"
echo "/etc/apt/sources.list.d/vireta.sources:"
sed 's/^/    /' "$work/root/etc/apt/sources.list.d/vireta.sources"
# transcript COMMAND: the command's output, the lines worth quoting shown.
transcript() {
    in_root "$work/root" "$1" "$repo" /srv/repo >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "$1"; }
    echo "# $1"
    grep -E 'file:/srv/repo|^[EW]:|^Setting up vireta|^Unpacking vireta|^Preparing to unpack.*vireta|upgraded,' \
        "$work/apt.log" | sed 's/^/    /'
}
transcript "apt-get update && apt-get install -y vireta"
installed=$(in_root "$work/root" "dpkg-query -W -f '\${Version}' vireta")
[ "$installed" = "$version" ] || fail "apt installed vireta $installed, not $version"
# apt reads a file: repository's indices in place.
in_root "$work/root" "apt-cache policy vireta" "$repo" /srv/repo | sed 's/^/    /'

echo "== the binNMU added to the repository: apt upgrade"
cp "$work/build/src/"vireta*_"$binnmu"_*.deb "$repo/"
publish
transcript "apt-get update && apt-get upgrade -y"
installed=$(in_root "$work/root" "dpkg-query -W -f '\${Version}' vireta")
[ "$installed" = "$binnmu" ] || fail "apt upgrade left vireta $installed, not $binnmu"
in_root "$work/root" "test -x /usr/bin/vireta && zcat /usr/share/doc/vireta/changelog.Debian.$(dpkg --print-architecture).gz | head -n 1" \
    || fail "the upgraded package lacks its program or its binNMU changelog"
echo "PASS: apt installed vireta $version from the signed repository and upgraded it to $binnmu ($(($(date +%s) - start)) s)"
