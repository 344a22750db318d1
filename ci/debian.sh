#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of this commit on one Debian release, as the release
# builds it, and then in a fresh root of that release.
#
#   sh ci/debian.sh [RELEASE] [--once]
#
# RELEASE is trixie unless named; --once stops after the build and its own
# checks. The packages, logs and .changes are left in build-deb/RELEASE/.
# Runs as root.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
usage="usage: $0 [RELEASE] [--once]"
release=trixie
once=""
for arg; do
    case "$arg" in
        --once) once=1 ;;
        -*) echo "unknown option $arg; $usage" >&2; exit 2 ;;
        *) release=$arg ;;
    esac
done
[ "$(id -u)" -eq 0 ] || fail "$0 makes chroots and builds in them: run it as root"
sh scripts/install-missing.sh mmdebstrap git dpkg-dev util-linux
start=$(date +%s)
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
work_folder
out=$PWD/build-deb/$release
rm -rf "$out"

root_made=""
if [ -z "$once" ]; then
    # The root for the checks after the build, made meanwhile: mmdebstrap
    # waits mostly on downloads and unpacking, sbuild on the compiler.
    cache=/var/cache/vireta-ci/$release-debian
    root=$work/root
    mkdir -p "$cache/apt" "$cache/ccache"
    make_root --cache="$cache/apt" --variant=minbase "$release" "$root" ccache &
    root_made=$!
    # A root being made is let finish before its folder is removed.
    trap '[ -z "$root_made" ] || wait "$root_made" 2>/dev/null; remove_work' EXIT
fi

phase "sbuild for $release: the test suite, lintian, the autopkgtests, piuparts, blhc"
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
[ -z "$once" ] || { echo "Debian $release build passed in $(($(date +%s) - start)) s."; exit 0; }

phase "a fresh Debian $release root with the commit"
wait "$root_made" || fail "could not make the Debian $release root"
root_made=""
clone_commit "$root"

phase "the README's package command: another path, time zone, umask and job count"
# Without its tests, which sbuild ran.
in_commit_root "apt-get update -q >/dev/null && umask 077 && TZ=Pacific/Auckland DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS='nocheck parallel=1' \
    sh scripts/build-deb.sh >/src/build-deb.log 2>&1" || { tail -n 40 "$root/src/build-deb.log"; fail "scripts/build-deb.sh failed"; }
differ=""
for deb; do
    again=$root/src/vireta/build-deb/${deb##*/}
    if cmp -s "$deb" "$again"; then
        echo "identical: ${deb##*/}"
    else
        # Where they differ, as diffoscope unpacks and compares them.
        sh scripts/install-missing.sh diffoscope-minimal
        diffoscope --text - --max-text-report-size 200000 "$deb" "$again" || true
        differ="$differ ${deb##*/}"
    fi
done
[ -z "$differ" ] || fail "the two builds differ:$differ"
echo "reproducible: sbuild and the README's package command gave the same packages"

for check in ci/versions.sh ci/themes.sh; do
    phase "Debian $release: $check"
    in_commit_root "sh $check"
done

phase "the packages in a signed apt repository: install, and upgrade to a snapshot"
# The snapshot's build from the version table, as a later upload.
sh ci/check-apt-repository.sh --upgrade "$out" "$root/src/vireta/build-deb/versions/2.1~git20261216.abc1234-1"

echo "Debian $release passed in $(($(date +%s) - start)) s."
