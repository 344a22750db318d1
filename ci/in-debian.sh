#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the project's scripts in a fresh root of a Debian release with a clean
# clone of this commit. Runs as root.
#
#   sh ci/in-debian.sh RELEASE [--orca-for PROGRAM] [SCRIPT...]
#   sh ci/in-debian.sh RELEASE --arch ARCH
#
# SCRIPT...         the scripts to run in the root, in turn; without any, the
#                   README's test command, scripts/test.sh
# --orca-for PROGRAM  also the screen-reader test of PROGRAM, built on this
#                   machine, heard by that release's Orca; build/app/vireta
#                   is built first (scripts/setup.sh vireta) if it is not
#                   there
# --arch ARCH       the same as sh ci/arch.sh RELEASE ARCH
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
usage="usage: $0 RELEASE [--orca-for PROGRAM] [SCRIPT...] | RELEASE --arch ARCH"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
release=$1
shift
arch=""
orca_for=""
checks=""
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch=$2; shift ;;
        --orca-for) orca_for=$(realpath -m "$2"); shift ;;
        -*) echo "unknown option $1; $usage" >&2; exit 2 ;;
        *) [ -f "$1" ] || { echo "no script $1" >&2; exit 2; }; checks="$checks $1" ;;
    esac
    shift
done
[ "$arch" != "$(dpkg --print-architecture)" ] || arch=""
if [ -n "$arch" ]; then
    [ -z "$checks$orca_for" ] || { echo "scripts and --orca-for run on this machine's architecture, not with --arch" >&2; exit 2; }
    exec sh ci/arch.sh "$release" "$arch"
fi
if [ -n "$orca_for" ] && [ ! -x "$orca_for" ]; then
    [ "$orca_for" = "$PWD/build/app/vireta" ] || fail "no program at $orca_for to hear with Debian $release's Orca"
    sh scripts/setup.sh vireta
fi
. scripts/roots.sh
commit_root "$release"

for check in ${checks:-scripts/test.sh}; do
    echo "== Debian $release: $check"
    in_commit_root "sh $check"
done
if [ -n "$orca_for" ]; then
    echo "== $orca_for heard by Debian $release's Orca"
    in_commit_root "sh scripts/install-missing.sh $screenreader_packages"
    /usr/bin/python3 tests/screenreader/test_screenreader.py --root "$root" "$orca_for"
fi
echo "Debian $release passed in $(($(date +%s) - start)) s."
