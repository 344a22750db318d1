#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The upgrade from the CPack 2.0 package to the Debian package in DIR
# (vireta_VERSION_ARCH.deb, built for RELEASE, trixie by default), by piuparts
# and by a user's Dark Mode kept through it. Needs the commit that built the
# CPack package (ea94a06) in the clone. Runs as root.
#   sh ci/debian-piuparts.sh DIR [RELEASE]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
input=$(input_folder "${1:-}")
release=${2:-trixie}
sh scripts/install-missing.sh apt-utils
start=$(date +%s)
work_folder
cpack_commit=ea94a06
git cat-file -e "$cpack_commit^{commit}" 2>/dev/null || fail "this clone lacks commit $cpack_commit, which built the CPack package"
arch=$(dpkg --print-architecture)
deb=$(cd "$input" && ls vireta_*_"$arch".deb | head -n 1)
[ -n "$deb" ] || fail "no vireta_*_$arch.deb in $input"
version=$(dpkg-deb -f "$input/$deb" Version)

echo "== the CPack 2.0 package, built from $cpack_commit in a Debian $release root"
make_root "$release" "$work/build" g++ cmake ninja-build qt6-base-dev qt6-base-private-dev dpkg-dev file
mkdir -p "$work/build/src/vireta"
git archive "$cpack_commit" | tar -x -C "$work/build/src/vireta"
in_root "$work/build" "cd /src/vireta && cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/src/build.log 2>&1 \
    && cmake --build build -j2 >>/src/build.log 2>&1 && cd build && cpack -G DEB >>/src/build.log 2>&1" \
    || { tail -n 30 "$work/build/src/build.log"; fail "the CPack package did not build"; }
mkdir -p "$work/cpack"
cp "$work/build/src/vireta/build/vireta_2.0_$arch.deb" "$work/cpack/" || fail "the CPack build made no vireta_2.0_$arch.deb"
rm -rf --one-file-system "$work/build"
(cd "$work/cpack" && apt-ftparchive packages . >Packages)
chmod 755 "$work" "$work/cpack"
echo "built vireta_2.0_$arch.deb"

echo "== piuparts: install and purge $deb, and the upgrade from the CPack 2.0 package"
make_root "$release" "$work/root" piuparts debootstrap
# piuparts makes its own chroot from the mirror, and adds the CPack package's
# repository (bound into that chroot) as it would the archive.
status=0
in_root "$work/root" "apt-get update -q >/dev/null && piuparts --distribution=$release \
        --mirror='$(debian_mirror) main' --bindmount=/srv/cpack \
        --extra-repo='deb [trusted=yes] file:///srv/cpack ./' /input/$deb" \
    "$input" /input "$work/cpack" /srv/cpack >"$work/piuparts.log" 2>&1 || status=$?
grep -E ' (INFO|WARNING|ERROR): (PASS|FAIL|Installation|apt-cache knows)|^ *(Unpacking|Setting up|Removing) vireta| (WARNING|ERROR): ' \
    "$work/piuparts.log" | sed 's/^ */    /'
[ "$status" -eq 0 ] || { cat "$work/piuparts.log"; fail "piuparts failed ($status)"; }
grep -q "Unpacking vireta ($version) over (2.0)" "$work/piuparts.log" \
    || fail "piuparts did not upgrade the CPack 2.0 package to $version"
rm -rf --one-file-system "$work/root"

echo "== a user's Dark Mode through the upgrade from CPack 2.0 to $version, then the purge"
make_root "$release" "$work/root" "$screenreader_packages"
mkdir -p "$work/root/src/vireta"
git archive HEAD debian/tests scripts/session.py ci/upgrade-from-cpack.sh | tar -x -C "$work/root/src/vireta"
mkdir -p "$work/root/debs"
cp "$work/cpack/vireta_2.0_$arch.deb" "$input/$deb" "$work/root/debs/"
in_root "$work/root" "sh /src/vireta/ci/upgrade-from-cpack.sh $arch $deb $version" || fail "the user's Dark Mode through the upgrade, or the purge"
echo "PASS: piuparts, the upgrade from CPack 2.0 with the user's Dark Mode, and the purge ($(($(date +%s) - start)) s)"
