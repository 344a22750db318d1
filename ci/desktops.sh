#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed package in GNOME Shell and KWin on Wayland, in a fresh
# Debian 13 root (ci/desktops.py says what it asserts); a screenshot of each
# state is kept in a folder named at the end, and --screenshots puts the
# users' shots into docs/. Runs as root.
#   sh ci/desktops.sh [--screenshots]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
case "${1:-}" in
    "") docs="" ;;
    --screenshots) docs=docs ;;
    *) echo "usage: $0 [--screenshots]" >&2; exit 2 ;;
esac
. scripts/roots.sh
commit_root trixie
shots=$(mktemp -d /var/tmp/vireta-desktops-XXXXXX)

echo "== the README's package command, and apt install"
in_commit_root "apt-get -q update >/dev/null && sh scripts/build-deb.sh >/dev/null \
    && $(install_in ./build-deb/vireta_*.deb)"
echo "== GNOME Shell and KWin ($(($(date +%s) - start)) s)"
in_commit_root "$(install_in gnome-shell mutter dbus-daemon dbus-user-session at-spi2-core xwayland \
    libgl1-mesa-dri libegl-mesa0 libglx-mesa0 xdg-desktop-portal-gnome python3-gi gir1.2-glib-2.0 \
    kwin-wayland plasma-integration breeze xvfb x11-apps imagemagick)"
echo "== Vireta in the desktops ($(($(date +%s) - start)) s)"
status=0
in_commit_root "python3 ci/desktops.py /var/tmp/shots" || status=$?
cp "$root"/var/tmp/shots/*.png "$shots/" 2>/dev/null || true
# Only shots whose every check passed go where users see them.
if [ -n "$docs" ] && [ "$status" -eq 0 ]; then
    for shot in vireta-light.png vireta-dark.png vireta-help.png; do
        [ ! -e "$shots/$shot" ] || { cp "$shots/$shot" "$docs/$shot" && echo "$docs/$shot"; }
    done
fi
[ -z "$docs" ] || [ "$status" -eq 0 ] || echo "docs/ left as it was: a check failed" >&2
echo "screenshots of each state in $shots"
echo "the desktops took $(($(date +%s) - start)) s"
exit "$status"
