#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by ci/debian-piuparts.sh in its root, as root: a user's Dark Mode
# through the upgrade from the CPack 2.0 package (/debs/vireta_2.0_ARCH.deb)
# to the Debian package (/debs/DEB), then the purge.
#   sh ci/upgrade-from-cpack.sh ARCH DEB VERSION
set -eu
arch=$1 deb=$2 version=$3
as_alex="runuser -u alex -- env -u XDG_RUNTIME_DIR HOME=/home/alex python3 /src/vireta/debian/tests/window --home /home/alex"
conf=/home/alex/.config/Orbelle/Vireta.conf
apt-get update -q >/dev/null
useradd --create-home alex
apt-get install -q -y "/debs/vireta_2.0_$arch.deb" >/dev/null
echo "installed: vireta $(dpkg-query -W -f '${Version}' vireta)"
dpkg -L vireta >/tmp/files-2.0
$as_alex --make-dark /usr/bin/vireta
sha256sum "$conf" >/tmp/conf.sha256
apt-get install -q -y "/debs/$deb" | grep -E '^(Preparing|Unpacking|Setting up) '
echo "upgraded: vireta $(dpkg-query -W -f '${Version}' vireta)"
[ "$(dpkg-query -W -f '${Version}' vireta)" = "$version" ]
sha256sum -c /tmp/conf.sha256
$as_alex --dark /usr/bin/vireta
dpkg -L vireta >/tmp/files-new
# What only the CPack package had (its compressed upstream changelog,
# say) goes with the upgrade.
sort -u /tmp/files-2.0 >/tmp/old; sort -u /tmp/files-new >/tmp/new
echo "files of 2.0 that $version has not: $(comm -23 /tmp/old /tmp/new | tr '\n' ' ')"
for path in $(comm -23 /tmp/old /tmp/new); do
    [ -d "$path" ] || [ ! -e "$path" ] || { echo "FAIL: the upgrade left $path of 2.0" >&2; exit 1; }
done
apt-get purge -q -y vireta | grep -E '^(Removing|Purging) '
left=''
for path in $(sort -u /tmp/files-2.0 /tmp/files-new); do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder that other packages still use is theirs.
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
    [ -d "$path" ] && [ ! -L "$path" ] && [ -n "$(ls -A "$path")" ] && continue
    left="$left $path"
done
left="$left $(find / -xdev -iname '*vireta*' -not -path '/home/*' -not -path '/src/*' -not -path '/debs/*' \
    -not -path '/var/cache/apt/*' -not -path '/var/lib/apt/lists/*' | tr '\n' ' ')"
if [ -n "$(echo "$left" | tr -d " ")" ]; then echo "FAIL: the purge left:$left" >&2; exit 1; fi
echo "purged: no file of vireta 2.0 or $version left"
test -f "$conf" && echo "the user's settings stay: $(grep darkMode "$conf") in $conf"
grep -q '^darkMode=true' "$conf"
