#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs those of the named Debian/Ubuntu packages that are missing, through
# sudo when not root. Without root and without a working sudo it names the
# packages to install and exits 1. Usage: sh scripts/install-missing.sh PACKAGE...
set -eu
missing=""
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

# cannot REASON: says what to do instead, and stops.
cannot() {
    cat >&2 <<END
These Debian packages are needed and not installed:$missing
They could not be installed: $1.
Install them as root, then run this command again:
    apt-get install$missing
or run this command as root.
END
    exit 1
}

command -v apt-get >/dev/null 2>&1 || cannot "this system has no apt-get"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif ! command -v sudo >/dev/null 2>&1; then
    cannot "you are not root, and sudo is not installed"
else
    sudo="sudo"
fi
echo "Installing:$missing"
# apt-get update waits for no other apt (install does, told to): a package
# manager busy elsewhere is waited for here, up to ten minutes.
errors=$(mktemp)
tries=60
until $sudo apt-get -o DPkg::Lock::Timeout=600 update 2>"$errors"; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ] || ! grep -q 'Could not get lock' "$errors"; then
        cat "$errors" >&2
        rm -f "$errors"
        cannot "'${sudo:+sudo }apt-get update' failed"
    fi
    sleep 10
done
cat "$errors" >&2
rm -f "$errors"
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing \
    || cannot "'${sudo:+sudo }apt-get install' failed"
