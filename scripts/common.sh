# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced by the scripts here, from the project's top folder: what more than
# one of them needs.

# The Debian/Ubuntu packages that build Vireta. Qt's Wayland plug-in, which
# the package recommends, lets a source build run natively on a Wayland
# session.
build_packages="g++ cmake ninja-build qt6-base-dev qt6-base-private-dev qt6-wayland git"

# fail MESSAGE: says what failed, and stops the script.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
