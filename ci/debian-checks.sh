#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package that ci/debian.sh built into DIR (build-deb/RELEASE),
# checked in a fresh root of RELEASE (trixie by default) with a clean clone
# of this commit. Runs as root.
#   sh ci/debian-checks.sh DIR [RELEASE]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
out=$(input_folder "${1:-}")
release=${2:-trixie}
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
commit_root "$release"

phase "the README's package command: another path, time zone, umask and job count"
# Without its tests, which sbuild ran.
in_commit_root "apt-get update -q >/dev/null && umask 077 && TZ=Pacific/Auckland DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS='nocheck parallel=1' \
    sh scripts/build-deb.sh >/src/build-deb.log 2>&1" || { tail -n 40 "$root/src/build-deb.log"; fail "scripts/build-deb.sh failed"; }
differ=""
for deb in "$out"/*.deb; do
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

echo "Debian $release checks passed in $(($(date +%s) - start)) s."
