# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh
# Sourced in the user's Debian root by ci/check-apt-repository.sh (in_user_root),
# where the commit's ci/ and scripts/ are /srv/ci and /srv/scripts: what it
# runs there that is more than a line.

# with_packagekit COMMAND...: COMMAND, with a system bus of the root's own
# and PackageKit's daemon on it; both end with the root's command, so each
# call starts them anew.
with_packagekit() {
    mkdir -p /run/dbus
    dbus-daemon --system --fork --nopidfile
    /usr/libexec/packagekitd >/tmp/packagekitd.log 2>&1 &
    sleep 1
    "$@"
}

# vireta_window: starts vireta and prints its window's line of the display's
# tree once it shows one, then ends it; in an X session (scripts/session.py).
vireta_window() {
    XDG_RUNTIME_DIR=/tmp vireta &
    _program=$!
    _status=0
    python3 /srv/scripts/session.py window Vireta >/dev/null && xwininfo -root -tree | grep '"Vireta"' || _status=$?
    kill "$_program" || true
    return "$_status"
}

# system_names RELEASE: the system names RELEASE in its os-release (none:
# there is none), from the copy of the root's own in /root/os-release.
system_names() {
    rm -f /etc/os-release /usr/lib/os-release
    [ "$1" != none ] || return 0
    sed "s/^VERSION_CODENAME=.*/VERSION_CODENAME=$1/" /root/os-release >/usr/lib/os-release
    ln -s ../usr/lib/os-release /etc/os-release
}

# keyring_upgrade RELEASE STATE SOURCES: the keyring package
# (/root/keyring.deb) installed on Debian 12, or not, and its apt source
# SOURCES left by the administrator in STATE (absent, written, edited,
# deleted); then the system names RELEASE, the package is installed again
# and base-files' trigger runs, twice, their output in /root/table.log.
keyring_upgrade() {
    dpkg --purge vireta-archive-keyring >/dev/null 2>&1
    system_names bookworm
    [ "$2" = absent ] || dpkg -i /root/keyring.deb >/dev/null 2>&1
    case $2 in
        edited) sed -i 's|^Components: main$|&\n# the administrator s line|' "$3" ;;
        deleted) rm "$3" ;;
    esac
    system_names "$1"
    dpkg -i /root/keyring.deb >/root/table.log 2>&1
    for _ in 1 2; do dpkg-trigger --no-await /usr/lib/os-release && dpkg --triggers-only --pending; done >>/root/table.log 2>&1
}
