# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034 # its variables are for the scripts that source it
# Sourced by the scripts here, from the project's top folder: what more than
# one of them needs.

# The Debian/Ubuntu packages that build Vireta. Qt's Wayland plug-in, on
# which the package depends, lets a source build run natively on a Wayland
# session; Python works out the figures the tests expect.
build_packages="g++ cmake ninja-build qt6-base-dev qt6-base-private-dev qt6-wayland git python3"

# What writes the apt repository (scripts/apt-repository.sh).
# appstream-generator recommends optipng, which it takes to shrink the icons,
# and reads SVG icons through GdkPixbuf's loader from librsvg2-common;
# without either it reports errors, and the repository is not written.
repository_packages="apt-utils appstream-generator optipng librsvg2-common gnupg dpkg-dev xz-utils"

# What the screen-reader test drives: the real Orca, on an X display of its
# own with its buses and a window manager. autopkgtest reads the list from
# the Depends of that test's stanza in debian/tests/control, so it is kept
# there alone; vireta itself, the package tested, is left out. A release
# tarball has no debian/: there the list is empty, and the test itself names
# what it misses.
screenreader_packages=""
[ ! -e debian/tests/control ] || screenreader_packages=$(awk -v RS= '
    /(^|\n)Features:[^\n]*test-name=screenreader([ ,\n]|$)/ {
        found = 1
        lines = split($0, line, "\n")
        for (i = 1; i <= lines; i++) {
            if (line[i] ~ /^#/) continue
            # A field goes on over the lines that start with white space.
            if (line[i] !~ /^[ \t]/) depends = sub(/^Depends:/, "", line[i])
            if (depends) list = list "," line[i]
        }
    }
    END {
        if (!found) { print "debian/tests/control has no screenreader test" > "/dev/stderr"; exit 1 }
        count = split(list, item, ",")
        for (i = 1; i <= count; i++) {
            sub(/^[ \t]+/, "", item[i])
            sub(/[ \t(].*/, "", item[i])
            if (item[i] != "" && item[i] != "vireta") packages = packages (packages == "" ? "" : " ") item[i]
        }
        print packages
    }' debian/tests/control)

# fail MESSAGE: says what failed, and stops the script.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# check_signing_keys KEY...: fails, in one line, unless gpg can sign with
# each KEY, and the (sub)key that it signs with is Ed25519, Ed448 or RSA of
# 3072 bits or more, valid for 180 days yet: apt 3.0 warns on smaller RSA
# keys and Debian 13 retires RSA 2048 in 2030, and once a key has expired
# apt refuses every update, the one that would bring its successor too.
check_signing_keys() {
    for _key; do
        gpg --batch --yes --local-user "$_key" --detach-sign --output /dev/null /dev/null 2>/dev/null \
            || fail "VIRETA_SIGNING_KEY names '$_key', and gpg cannot sign with it"
        # gpg signs with the newest valid signing key; the primary key's
        # expiry ends its subkeys' too.
        read -r _algo _bits _curve _expires <<KEY
$(gpg --batch --with-colons --list-secret-keys -- "$_key" 2>/dev/null | awk -F: '
    $1 == "sec" { primary = $7 }
    ($1 == "sec" || $1 == "ssb") && $2 !~ /[derx]/ && $12 ~ /s/ && $6 >= created {
        created = $6; algo = $4; bits = $3; curve = $17; expires = $7 }
    END {
        if (primary != "" && (expires == "" || primary < expires)) expires = primary
        print algo, bits, (curve == "" ? "-" : curve), (expires == "" ? "never" : expires) }')
KEY
        case "$_algo:$_curve" in
            22:ed25519|22:ed448|27:*|28:*) ;;
            1:*) [ "$_bits" -ge 3072 ] \
                || fail "the key $_key signs with RSA of $_bits bits, which apt 3.0 warns on: sign with an Ed25519 key, or RSA of 3072 bits or more" ;;
            *) fail "the key $_key signs with OpenPGP algorithm $_algo ($_curve): sign with an Ed25519 key, or RSA of 3072 bits or more" ;;
        esac
        [ "$_expires" = never ] || [ "$_expires" -gt $(($(date +%s) + 180 * 86400)) ] \
            || fail "the key $_key expires on $(date -u -d "@$_expires" +%Y-%m-%d), within 180 days: extend it (gpg --quick-set-expire), as CONTRIBUTING.md says"
    done
}

# debian_mirror: this machine's Debian mirror, as apt here is set up to use
# it, for the roots and chroots the CI stages make.
debian_mirror() {
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
        | grep -m1 '/debian/$' || true)
    echo "${mirror:-http://deb.debian.org/debian/}"
}

# install_build_deps DIR [PROFILES] [ARCH]: installs the build dependencies
# of the unpacked Debian source in DIR that are missing, with the build
# profiles named (comma-separated), for ARCH when cross-building; as root, or
# through sudo. apt reads them from the source itself.
install_build_deps() {
    [ -n "${3:-}" ] || ! (cd "$1" && dpkg-checkbuilddeps ${2:+-P"$2"}) 2>/dev/null || return 0
    # apt takes a folder for a source package when its path has a slash first.
    case $1 in /*) _source=$1 ;; *) _source=./$1 ;; esac
    _sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 \
            || fail "the build dependencies are missing and sudo is not installed: as root, run apt-get build-dep $_source"
        _sudo=sudo
    fi
    echo "Installing the build dependencies: ${_sudo:+sudo }apt-get build-dep $_source"
    $_sudo apt-get -q -o DPkg::Lock::Timeout=600 update >/dev/null
    $_sudo env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=600 ${2:+-P "$2"} ${3:+-a "$3"} "$_source" >/dev/null
}

# serve_folder DIR LOG: serves DIR over HTTP on a free port of 127.0.0.1, in
# the background, its messages in LOG; sets server (its process, for the
# caller to end) and port once it answers.
serve_folder() {
    python3 -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$2" 2>&1 &
    server=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$2")
        [ -z "$port" ] || return 0
        sleep 0.1
    done
    fail "the HTTP server did not start: $(cat "$2")"
}
