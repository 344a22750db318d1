#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the build is reproducible: two clean clones of the checked-out
# commit, built one after the other in two folders of different names and
# depths, with different umasks, time zones and job counts and without
# SOURCE_DATE_EPOCH, must give the same program and the same Debian package,
# byte for byte. On a difference it says where the two differ.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
# shellcheck disable=SC2086
sh scripts/install-missing.sh $build_packages dpkg-dev binutils

commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build NAME BUILD-FOLDER UMASK TZ JOBS: clone, build and package; prints the
# build folder.
build() {
    (
        umask "$3"
        git clone -q -c advice.detachedHead=false "$PWD" "$work/$1"
        cd "$work/$1"
        git checkout -q "$commit"
        export TZ="$4"
        unset SOURCE_DATE_EPOCH
        start=$(date +%s)
        cmake -S . -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$2" -j "$5" >/dev/null
        (cd "$2" && cpack -G DEB >/dev/null 2>&1)
        echo "built $commit in $work/$1/$2 (umask $3, TZ=$4, -j$5) in $(($(date +%s) - start)) s" >&2
    )
    echo "$work/$1/$2"
}

one=$(build one build 022 UTC 2)
sleep 2
two=$(build second-clone/nested out/build-two 077 Pacific/Auckland 1)

# sections A B: the ELF sections whose contents differ.
sections() {
    for section in $(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'); do
        objcopy -O binary --only-section="$section" "$1" "$work/a.section" 2>/dev/null || continue
        objcopy -O binary --only-section="$section" "$2" "$work/b.section" 2>/dev/null || continue
        cmp -s "$work/a.section" "$work/b.section" || echo "  section $section differs"
    done
}

# explain_deb A B: what differs between two packages.
explain_deb() {
    ar tv "$1" >"$work/a.ar"; ar tv "$2" >"$work/b.ar"
    diff "$work/a.ar" "$work/b.ar" || true
    dpkg-deb -I "$1" >"$work/a.info"; dpkg-deb -I "$2" >"$work/b.info"
    diff "$work/a.info" "$work/b.info" || true
    dpkg-deb -c "$1" >"$work/a.list"; dpkg-deb -c "$2" >"$work/b.list"
    diff "$work/a.list" "$work/b.list" || true
    dpkg-deb -R "$1" "$work/a.tree"; dpkg-deb -R "$2" "$work/b.tree"
    diff -r "$work/a.tree" "$work/b.tree" || true
}

failed=0
set -- app/vireta $(cd "$one" && ls vireta_*.deb)
for file; do
    if cmp "$one/$file" "$two/$file"; then
        echo "identical: $file $(sha256sum <"$one/$file" | cut -d' ' -f1)"
    else
        failed=1
        echo "FAIL: the two builds' $file differ" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope "$one/$file" "$two/$file" >&2 || true
        else
            case "$file" in
                *.deb) explain_deb "$one/$file" "$two/$file" >&2 ;;
                *) sections "$one/$file" "$two/$file" >&2 ;;
            esac
        fi
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "reproducible: both builds of $commit gave the same program and package"
