#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the window keeps its own look on the desktops people use:
# started as GNOME and KDE Plasma start programs (where Qt would load their
# platform themes, with the desktop's fonts) and with the GTK 3 theme named,
# every shot of the main window, a result and the help dialog, light and
# dark, is identical to the shot with no platform theme. Uses the build in
# ./build (scripts/setup.sh).
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-missing.sh qt6-gtk-platformtheme plasma-integration

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The desktops as they start programs: Qt picks the platform theme from them.
gnome="XDG_CURRENT_DESKTOP=GNOME"
kde="XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6"
# The GTK 3 theme loaded by name, as a user may ask for it on any desktop:
# loaded, it offers its fonts for each kind of widget.
gtk3_named="QT_QPA_PLATFORMTHEME=gtk3"

unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORMTHEME
bash scripts/screenshots.sh --set --build build "$out/bare" >/dev/null
status=0
for desktop in gnome kde gtk3_named; do
    eval "settings=\$$desktop"
    # shellcheck disable=SC2086
    env $settings bash scripts/screenshots.sh --set --build build "$out/$desktop" >/dev/null
    echo "$settings, against no platform theme:"
    bash scripts/screenshots.sh --compare "$out/bare" "$out/$desktop" || status=1
done
# Else the gtk3 comparison would be of two bare windows.
grep -q libqgtk3 "$out/gtk3_named/window-light.themes" || fail "$gtk3_named loaded no GTK 3 platform theme"
[ "$status" -eq 0 ] || fail "the window differs under a desktop platform theme"
echo "desktop platform themes: every shot identical"
