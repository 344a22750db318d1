# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced by the scripts here, from the project's top folder: what more than
# one of them needs.

# The Debian/Ubuntu packages that build Vireta. Qt's Wayland plug-in, which
# the package recommends, lets a source build run natively on a Wayland
# session; Python works out the figures the tests expect.
build_packages="g++ cmake ninja-build qt6-base-dev qt6-base-private-dev qt6-wayland git python3"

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

# install_build_deps DIR [PROFILES]: installs those build dependencies of the
# unpacked Debian source in DIR that are missing, with the build profiles
# named (comma-separated), through scripts/install-missing.sh.
install_build_deps() {
    # The names of the unmet build dependencies, without their versions
    # (dpkg 1.22, of Debian 13, writes "unmet" in lower case).
    _missing=$(cd "$1" && dpkg-checkbuilddeps ${2:+-P"$2"} 2>&1 \
        | sed -n 's/.*[Uu]nmet build dependencies: //p' | sed 's/([^)]*)//g; s/:native//g')
    # shellcheck disable=SC2086
    [ -z "$_missing" ] || sh scripts/install-missing.sh $_missing
}
