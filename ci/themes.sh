#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under desktop platform themes and with the system's font, shot
# for shot. Builds ./build first (scripts/setup.sh).
#   sh ci/themes.sh
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/setup.sh vireta
sh scripts/install-missing.sh qt6-gtk-platformtheme plasma-integration fonts-dejavu-core

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The desktops as they start programs: Qt picks the platform theme from them.
# (Each is read by its name below.)
# shellcheck disable=SC2034
gnome="XDG_CURRENT_DESKTOP=GNOME"
# shellcheck disable=SC2034
kde="XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6"
# The GTK 3 theme loaded by name, as a user may ask for it on any desktop:
# loaded, it offers its fonts for each kind of widget.
gtk3_named="QT_QPA_PLATFORMTHEME=gtk3"

unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORMTHEME
bash ci/screenshots.sh --set --build build "$out/bare" >/dev/null
status=0
for desktop in gnome kde gtk3_named; do
    eval "settings=\$$desktop"
    # shellcheck disable=SC2086,SC2154 # a list of settings, set by the eval
    env $settings bash ci/screenshots.sh --set --build build "$out/$desktop" >/dev/null
    echo "$settings, against no platform theme:"
    bash ci/screenshots.sh --compare "$out/bare" "$out/$desktop" || status=1
done
system_font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cmake -S . -B build-systemfont -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVIRETA_FONT_FILE=$system_font >/dev/null
cmake --build build-systemfont --target vireta >/dev/null
# Where DejaVu is installed, Qt draws with the system's copy whatever file is
# built in; shown no font folder at all, each build draws with its own.
mkdir "$out/no-fonts"
printf '<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' \
    "$out/no-fonts" "$out/fontconfig-cache" >"$out/fonts.conf"
FONTCONFIG_FILE="$out/fonts.conf" bash ci/screenshots.sh --set --build build "$out/built-in-font" >/dev/null
FONTCONFIG_FILE="$out/fonts.conf" bash ci/screenshots.sh --set --build build-systemfont "$out/system-font" >/dev/null
echo "built with $system_font, against the copy in the source, no font installed:"
bash ci/screenshots.sh --compare "$out/built-in-font" "$out/system-font" || status=1
# Else the gtk3 comparison would be of two bare windows.
grep -q libqgtk3 "$out/gtk3_named/window-light.themes" || fail "$gtk3_named loaded no GTK 3 platform theme"
[ "$status" -eq 0 ] || fail "the window differs under a desktop platform theme or with the system's font"
echo "desktop platform themes and the system's font: every shot identical"
