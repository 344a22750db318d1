#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI on another Debian release, as a new user of it would start: a fresh
# minimal root of that release (debootstrap, from this machine's Debian
# mirror), a clean clone of this commit in it, and the README's test command
# run there.
#
#   sh scripts/ci-release.sh RELEASE [--desktop] [--orca-for PROGRAM]
#
# --desktop         also the desktop-integration and package checks, and the
#                   window under GNOME's and Plasma's platform themes
# --orca-for PROGRAM  also the screen-reader test of PROGRAM, built on this
#                   machine, heard by that release's Orca (Qt 6.4 with Orca 48
#                   is what Ubuntu 24.04 pairs)
#
# The root's mounts live in a mount namespace of this script's, so they go
# when it ends; the root itself is removed, and nothing outside it. Packages
# downloaded for a release are kept in /var/cache/vireta-ci: a cache of
# downloads, so the project's own scripts still install everything.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 RELEASE [--desktop] [--orca-for PROGRAM]" >&2; exit 2; }
release=$1
shift
desktop=""
orca_for=""
while [ $# -gt 0 ]; do
    case "$1" in
        --desktop) desktop=1 ;;
        --orca-for) orca_for=$(realpath "$2"); shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ "$(id -u)" -eq 0 ] || { echo "$0 makes a Debian root: run it as root" >&2; exit 1; }
sh scripts/install-missing.sh debootstrap git util-linux

start=$(date +%s)
cache=/var/cache/vireta-ci/$release
mkdir -p "$cache/debootstrap" "$cache/apt"
work=$(mktemp -d /var/tmp/vireta-ci-XXXXXX)
root=$work/root
cleanup() {
    # Only a root with nothing mounted in it is removed, and only within its
    # own file system.
    if grep -q " $root[/ ]" /proc/self/mountinfo; then
        echo "left $work in place: something is still mounted in it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

# This machine's Debian mirror, as apt here is set up to use it.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
    | grep -m1 '/debian/$' || true)
mirror=${mirror:-http://deb.debian.org/debian/}
# An older debootstrap lacks the newest release names; every Debian release
# since bookworm is made the same way as sid.
script=/usr/share/debootstrap/scripts/$release
[ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
echo "== Debian $release root from $mirror"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$release" "$root" "$mirror" "$script" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The mirror's copy of testing can be past its Valid-Until date.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99vireta-ci"
git clone -q -c advice.detachedHead=false "$PWD" "$root/src/vireta"
git -C "$root/src/vireta" checkout -q "$(git rev-parse HEAD)"

# in_root COMMAND: runs a shell command in the root's clone, as root of that
# release with a fresh environment, /dev, /proc and /sys mounted and the
# download cache in place.
in_root() {
    unshare --mount --pid --fork --propagation private sh -c '
        root=$1 cache=$2; shift 2
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --bind "$cache" "$root/var/cache/apt/archives"
        exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 CI=true sh -c "cd /src/vireta && $1"' sh "$root" "$cache/apt" "$1"
}

echo "== Debian $release: the README's test command"
in_root 'sh scripts/test.sh'
if [ -n "$desktop" ]; then
    echo "== Debian $release: desktop integration and package"
    in_root 'sh scripts/ci-package.sh'
    echo "== Debian $release: the window under desktop platform themes"
    in_root 'sh scripts/ci-themes.sh'
fi
if [ -n "$orca_for" ]; then
    echo "== $orca_for heard by Debian $release's Orca"
    /usr/bin/python3 tests/screenreader/test_screenreader.py --root "$root" "$orca_for"
fi
echo "Debian $release passed in $(($(date +%s) - start)) s."
