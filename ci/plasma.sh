#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Vireta in KDE Plasma on Debian 13, from a Debian 13 build (sh ci/debian.sh
# trixie leaves it in build-deb/trixie/): Discover against the apt
# repository (ci/discover.py), or Orca in Plasma's sessions
# (ci/plasma-orca.py). Each names at the end the folder that keeps a
# screenshot of each step. Runs as root.
#   sh ci/plasma.sh --discover BUILD_DIR
#   sh ci/plasma.sh --orca BUILD_DIR [x11|plasma-x11|plasma-wayland]...
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
usage="usage: sh ci/plasma.sh --discover BUILD_DIR | --orca BUILD_DIR [x11|plasma-x11|plasma-wayland]..."
[ $# -ge 2 ] || fail "$usage"
what=$1
input=$(input_folder "$2")
shift 2
deb=$(find "$input" -maxdepth 1 -name "vireta_*_amd64.deb" | sort | head -n 1)

case "$what" in
--discover)
    [ $# -eq 0 ] || fail "$usage"
    # The release that Discover is to offer as an update: the same build,
    # one Debian revision on.
    work=$(mktemp -d /var/tmp/vireta-plasma-XXXXXX)
    trap 'rm -rf "$work"' EXIT
    version=$(dpkg-deb -f "$deb" Version)
    mkdir "$work/old" "$work/new" "$work/unpacked"
    cp "$deb" "$work/old/"
    dpkg-deb -R "$deb" "$work/unpacked"
    sed -i "s/^Version: .*/Version: $version.1/" "$work/unpacked/DEBIAN/control"
    dpkg-deb -Zxz -b "$work/unpacked" "$work/new/vireta_${version#*:}.1_amd64.deb" >/dev/null
    echo "the release to update to: vireta $version.1, the build of $version at the next revision"
    sh ci/check-apt-repository.sh --upgrade "$work/old" "$work/new" --discover
    ;;
--orca)
    commit_root trixie
    shots=$(mktemp -d /var/tmp/vireta-plasma-orca-XXXXXX)
    cp "$deb" "$root/tmp/"
    echo "== vireta, Orca and Plasma's KWin and shell ($(($(date +%s) - start)) s)"
    in_commit_root "apt-get -q update >/dev/null && $(install_in "/tmp/${deb##*/}" "$screenreader_packages" \
        x11-apps imagemagick kwin-wayland kwin-x11 \
        plasma-desktop plasma-workspace breeze breeze-icon-theme qt6-wayland gcc libc6-dev libwayland-dev \
        plasma-wayland-protocols)"
    echo "== Orca under X11, in Plasma on X11 and in Plasma on Wayland ($(($(date +%s) - start)) s)"
    status=0
    in_commit_root "python3 ci/plasma-orca.py /var/tmp/shots $*" || status=$?
    cp -r "$root"/var/tmp/shots/. "$shots/" 2>/dev/null || true
    echo "screenshots, Orca's logs and words.json in $shots"
    echo "Orca in Plasma took $(($(date +%s) - start)) s"
    exit "$status"
    ;;
*) fail "$usage" ;;
esac
