# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced by the scripts here, from the project's top folder: what more than
# one of them needs.

# The Debian/Ubuntu packages that build Vireta. Qt's Wayland plug-in, on
# which the package depends, lets a source build run natively on a Wayland
# session.
build_packages="g++ cmake ninja-build qt6-base-dev qt6-base-private-dev qt6-wayland git"

# What the screen-reader test drives: the real Orca, on an X display of its
# own with its buses and a window manager.
screenreader_packages="orca at-spi2-core dbus dbus-x11 openbox xvfb x11-utils xdotool python3-pyatspi"

# fail MESSAGE: says what failed, and stops the script.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# debian_mirror: this machine's Debian mirror, as apt here is set up to use
# it, for the roots and chroots the CI stages make.
debian_mirror() {
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
        | grep -m1 '/debian/$' || true)
    echo "${mirror:-http://deb.debian.org/debian/}"
}
