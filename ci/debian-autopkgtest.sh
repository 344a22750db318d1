#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's autopkgtests (debian/tests), as Debian's CI runs them: the
# built packages installed, with each test's dependencies, in a fresh root of
# a Debian release, and the tests run against the installed program by that
# release's autopkgtest (its null runner, the root being thrown away).
#
#   sh ci/debian-autopkgtest.sh DIR [RELEASE]
#
# DIR      the built package: vireta_*.deb, and the .dsc with its tarballs
#          (without them, the tests are those of this clone's commit)
# RELEASE  the Debian release it was built for (trixie by default)
#
# Run as root.
set -eu
# shellcheck source=ci/debian-root.sh
. "$(dirname "$0")/debian-root.sh"
check_packages "${1:-}" "${2:-trixie}"

echo "== Debian $release root with autopkgtest"
make_root "$release" "$work/root" autopkgtest
if dsc=$(ls "$input"/vireta_*.dsc 2>/dev/null | head -n 1) && [ -n "$dsc" ]; then
    source=/input/$(basename "$dsc")
    echo "tests of $dsc"
else
    mkdir -p "$work/root/src"
    git archive --prefix=vireta/ HEAD | tar -x -C "$work/root/src"
    source=/src/vireta/
    echo "tests of this clone's commit $(git rev-parse --short HEAD) ($input has no .dsc)"
fi
debs=$(cd "$input" && ls vireta_*.deb | sed 's|^|/input/|' | tr '\n' ' ')
echo "== autopkgtest $debs$source"
# 0 all passed, 2 some skipped, 4 some failed, 8 none to run, others errors.
status=0
in_root "$work/root" "apt-get update -q >/dev/null && autopkgtest $debs$source -- null" \
    "$input" /input >"$work/autopkgtest.log" 2>&1 || status=$?
cat "$work/autopkgtest.log"
echo "== summary"
sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | sed -n '2,$p' | grep -E '^[^ ]+ +(PASS|FAIL|SKIP|FLAKY)'
[ "$status" -eq 0 ] || fail "autopkgtest exited with $status"
echo "PASS: the autopkgtests on Debian $release ($(($(date +%s) - start)) s)"
