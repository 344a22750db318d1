#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The user's path to Vireta: the signed apt repository, installed from as
# the README says, in fresh Debian roots.
#
#   sh ci/check-apt-repository.sh
# in a throwaway clone of HEAD with a throwaway key, as the release check
# does: releases 2.0.1 and publishes it with `release.sh --apt 2.0.1`, its
# keyring package lintian-clean; then, with dist/apt served on 127.0.0.1,
# in a fresh root of each suite (amd64): the README's commands as written
# but for the address, vireta at 2.0.1 installed and its window shown on
# Xvfb; appstreamcli finding it by "HbA1c" and giving its name, summary,
# icon and screenshots from the data apt fetched, before the package is
# there; PackageKit (pkcon search, install) on a bus of its own; then
# 2.0.2 released and published, and apt upgrade and pkcon get-updates
# bringing it; and apt refusing the repository when its InRelease is
# signed by another key and when a Packages file was changed after
# signing, installing nothing then; on Debian 12, the keyring package's
# apt source following the system to Debian 13; and last, a build that
# fails, refused. Twelve builds with every architecture, each 4 to 7
# minutes here, the native ones with their tests: VIRETA_APT_SUITES and
# VIRETA_APT_ARCHS, which the release command reads, build fewer (the roots
# are those of the suites built).
#
#   sh ci/check-apt-repository.sh --upgrade OLD_DIR NEW_DIR
# CI's form: OLD_DIR and NEW_DIR hold Debian 13 amd64 builds (vireta_*.deb,
# and the .dsc with its files where there), NEW newer. The repository is
# written from them by the code the release command uses
# (scripts/apt-repository.sh), signed with a throwaway key, the keyring
# package lintian-clean; in one fresh Debian 13 root: the README's
# commands install OLD, appstreamcli gives the component, apt upgrade
# brings NEW, and the two refusals. No builds, no PackageKit.
#
#   sh ci/check-apt-repository.sh --trust
# CI's form for what the repository's trust rests on, which needs no build:
# a stand-in vireta 1.0 and 1.1 (the real menu entry, metainfo and icons),
# for bookworm and trixie, in one fresh Debian 13 root. The README's
# commands, its key check among them; 1.1 uploaded by scripts/apt-publish.sh
# step by step, a client updating from scratch after each without an error
# and offered 1.0 until InRelease is in; the README's setup by hand; the
# keyring package on each release a system may name (bookworm, trixie,
# forky, sid, a derivative's noble, none) against each state of its apt
# source (absent, as written, changed, deleted by the administrator), each
# with exit 0, the source expected, a release without builds said once,
# and a clean apt update; purge; the pin, against a hello 99.0 in the
# repository; and a change of key: a client with keyring 1 (key A)
# updates to keyring 2 (A and B) from the repository signed by both, and
# still updates once B alone signs, while a client that never updated gets
# apt's error, which keyring 2 installed by hand mends.
# --gnome-software adds the GNOME Software check below, --discover the
# KDE Discover check after it.
#
# GNOME Software, the real client, in the Debian 13 root of either form
# (ci/gnome-software.py): searched for "HbA1c" it lists Vireta with its icon
# and summary, its page shows the screenshots, Install installs it through
# PackageKit and Open starts it. It runs on Xvfb with buses of its own,
# as the repository is served here; the screenshots of the search and the
# page are kept in a folder named at the end.
#
# AppStream's screenshots are fetched when the data is made, from their
# address in the metainfo: here a local HTTPS server answers for its host
# with docs/'s copies, on 127.0.0.1 in a mount namespace that names it so.
# Run as root.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
# shellcheck source=ci/throwaway.sh
. ci/throwaway.sh
no_build=""
trust=""
case "${1:-}" in
    --trust)
        [ $# -eq 1 ] || fail "usage: sh ci/check-apt-repository.sh --trust"
        # Its roots need no other network either.
        no_build=1
        trust=1
        # Beside the upgrade form's, with downloads of its own.
        root_cache=/var/cache/vireta-ci/mmdebstrap-trixie-trust
        ;;
    --upgrade)
        [ $# -eq 3 ] || { [ $# -eq 4 ] && { [ "$4" = --gnome-software ] || [ "$4" = --discover ]; }; } \
            || fail "usage: sh ci/check-apt-repository.sh [--upgrade OLD_DIR NEW_DIR [--gnome-software] | --trust]"
        no_build=1
        gnome="" discover=""
        case ${4:-} in --gnome-software) gnome=1 ;; --discover) discover=1 ;; esac
        old=$(input_folder "$2")
        new=$(input_folder "$3")
        ;;
    '') ;;
    *) fail "usage: sh ci/check-apt-repository.sh [--upgrade OLD_DIR NEW_DIR [--gnome-software] | --trust]" ;;
esac
# What writes the repository too: the --upgrade and --trust forms write it in a network
# namespace of their own, where nothing can be installed.
# shellcheck disable=SC2086 # lists of packages
sh scripts/install-missing.sh openssl python3 sbuild uidmap devscripts iproute2 lintian \
    $repository_packages
start=$(date +%s)
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
work_folder
chmod 755 "$work"
server=""
cleanup_servers() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    throwaway_keyring_end
}
trap 'cleanup_servers; remove_work' EXIT
trap 'exit 1' INT TERM

# The throwaway keys: the repository's, and another that apt must refuse.
throwaway_keyring "$work/gnupg"
# (The release refuses a key that expires within 180 days.)
key=$(throwaway_key 'Vireta repository check <check@invalid>' ed25519 1y)
throwaway_key 'Some other repository <other@invalid>' ed25519 1y >/dev/null
echo "throwaway repository key: $key"

# The repository's files, served on 127.0.0.1: dist/apt as apt/, and the
# two copies apt must refuse.
www=$work/www
mkdir -p "$www"
serve_folder "$www" "$work/server.log"
VIRETA_APT_URL=http://127.0.0.1:$port/apt
export VIRETA_APT_URL VIRETA_SIGNING_KEY="$key"
echo "the repository's address: $VIRETA_APT_URL/"

# The screenshots' host, answered on 127.0.0.1:443 from docs/ while the
# repository is written.
metainfo=packaging/app.orbelle.Vireta.metainfo.xml
urls=$(sed -n 's|.*<image>\(https://[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$urls" ] || fail "no screenshot address in $metainfo"
host=$(echo "$urls" | head -n 1 | cut -d/ -f3)
mkdir -p "$work/shots"
for shot in $urls; do
    [ "$(echo "$shot" | cut -d/ -f3)" = "$host" ] || fail "screenshots on more than one host: $urls"
    path=${shot#https://"$host"/}
    [ -f "docs/${path##*/}" ] || fail "no docs/${path##*/} for the screenshot $shot"
    mkdir -p "$work/shots/$(dirname "$path")"
    cp "docs/${path##*/}" "$work/shots/$path"
done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=$host" \
    -addext "subjectAltName=DNS:$host" -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$work/tls.pem" >"$work/ca-certificates.crt"
{ cat /etc/hosts; echo "127.0.0.1 $host"; } >"$work/hosts"
cat >"$work/tls.py" <<'END'
import http.server, ssl, sys
work = sys.argv[1]
handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=work + "/shots")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(work + "/tls.pem", work + "/tls.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", flush=True)
server.serve_forever()
END
# named_host COMMAND...: COMMAND where the screenshots' host is this machine,
# its HTTPS server running meanwhile. The --upgrade and --trust forms, which
# build nothing and need no other network, run it in a network namespace of
# its own, so that it can run beside anything else; the release command's
# builds need the mirror.
named_host() {
    unshare --mount --propagation private ${no_build:+--net} sh -c '
        work=$0
        [ -z "$1" ] || ip link set lo up
        shift
        mount --bind "$work/hosts" /etc/hosts
        mount --bind "$work/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt
        python3 "$work/tls.py" "$work" >"$work/tls.log" 2>&1 &
        server=$!
        for _ in $(seq 100); do
            ! grep -q "^ready$" "$work/tls.log" || break
            kill -0 "$server" 2>/dev/null || { echo "FAIL: no HTTPS server for the screenshots on 127.0.0.1:443: $(tail -n 1 "$work/tls.log")" >&2; exit 1; }
            sleep 0.1
        done
        status=0
        "$@" || status=$?
        kill "$server"
        exit "$status"' "$work" "$no_build" "$@"
}

# publish: dist/apt as the server shows it, and the two copies to refuse:
# one whose InRelease and Release.gpg another key signed, one whose
# Packages files were changed after signing, wherever apt reads them: under
# their names and under by-hash/, by the hashes the signed Release gives.
publish() {
    rm -rf "$www/apt" "$www/other-key" "$www/changed" "$www"/vireta-archive-keyring_*
    cp -a "$1/apt" "$www/apt"
    cp "$1"/vireta-archive-keyring_*_all.deb "$www/"
    cp -a "$www/apt" "$www/other-key"
    for release in "$www"/other-key/dists/*/Release; do
        gpg --batch --yes --quiet --local-user 'Some other repository' --clearsign -o "${release%/*}/InRelease" "$release"
        gpg --batch --yes --quiet --local-user 'Some other repository' -abs -o "$release.gpg" "$release"
    done
    cp -a "$www/apt" "$www/changed"
    for packages in "$www"/changed/dists/*/main/binary-*/Packages; do
        signed=$(for file in "$packages" "$packages".*; do
            echo "$file $(sha256sum <"$file" | cut -d' ' -f1) $(sha512sum <"$file" | cut -d' ' -f1)"
        done)
        sed -i 's/^Description: .*/Description: changed after signing/' "$packages"
        gzip -9nkf "$packages"
        xz -kf "$packages"
        [ -d "${packages%/*}/by-hash" ] || continue
        echo "$signed" | while read -r file sha256 sha512; do
            cp "$file" "${packages%/*}/by-hash/SHA256/$sha256"
            cp "$file" "${packages%/*}/by-hash/SHA512/$sha512"
        done
    done
}

# keyring_lintian DEB: the keyring package, which no sbuild checks, as
# lintian checks the archive's.
keyring_lintian() {
    lintian --fail-on error,warning "$1" || fail "lintian: ${1##*/}"
    echo "lintian: ${1##*/} clean"
}

# The README's commands for users, as written; the keyring package is
# downloaded as a browser would.
readme_commands=$(awk '/^### From the repository/ { on = 1 } on && /^```sh$/ { block = 1; next }
    block && /^```$/ { exit } block { print }' README.md)
# The README's setup by hand, the second block there.
manual_commands=$(awk '/^### From the repository/ { on = 1 } on && /^```sh$/ { block++; next }
    block == 2 && /^```$/ { exit } block == 2 && !/^```/ { print }' README.md)
echo "$manual_commands" | grep -q 'Signed-By: /etc/apt/keyrings/' \
    || fail "README.md has no setup by hand, with Signed-By, under \"From the repository\""
echo "$readme_commands" | grep -q 'apt install ./vireta-archive-keyring.deb' \
    || fail "README.md has no install commands under \"From the repository\""
echo "the README's commands:"
echo "$readme_commands" | sed 's/^/    /'

# root_for SUITE DIR [PACKAGES]: a fresh root for the user: sudo, as the
# README has it, an X server to show the window and what scripts/session.py
# starts it with, and the AppStream tools and icons a desktop has
# (gnome-software and plasma-discover bring them).
root_for() {
    phase "a fresh Debian $1 root"
    # shellcheck disable=SC2086
    make_root ${root_cache:+--cache="$root_cache"} "$1" "$2" sudo wget gpg appstream apt-config-icons \
        xvfb python3 xdotool x11-utils ${3:-}
    # The README's commands answer apt's questions; here nobody does.
    echo 'APT::Get::Assume-Yes "true";' >"$2/etc/apt/apt.conf.d/90yes"
}
# in_user_root COMMAND [OUTSIDE INSIDE]...: COMMAND in the user's root,
# with the repository's files at /srv/www, this commit's ci/ and scripts/ at
# /srv/ci and /srv/scripts, and the functions of ci/apt-client.sh.
in_user_root() {
    _user_command=$1
    shift
    in_root "$root" ". /srv/ci/apt-client.sh
$_user_command" "$www" /srv/www "$PWD/ci" /srv/ci "$PWD/scripts" /srv/scripts "$@"
}

# installed_version PACKAGE: the version of PACKAGE installed in the root;
# nothing when it is not installed.
installed_version() {
    dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${db:Status-Abbrev}${Version}' "$1" 2>/dev/null | sed -n 's/^ii *//p'
}

# install_as_readme VERSION SUITE: the README's commands, as written but for
# the repository's address, then the checks on what they did.
install_as_readme() {
    commands=$(echo "$readme_commands" | sed "s|https://orbelle.app/vireta/apt|$VIRETA_APT_URL|g")
    phase "Debian $2: the README's commands"
    # A user's system has its package lists, where the keyring's dependency is.
    in_user_root "apt-get update -q >/dev/null && cd /root && $commands" >"$work/readme.log" 2>&1 || { cat "$work/readme.log"; fail "the README's commands failed on Debian $2"; }
    grep -E '^\$|127\.0\.0\.1|^Setting up vireta|^E:|^W:' "$work/readme.log" | sed 's/^/    /'
    grep -q "$key" "$work/readme.log" || fail "the README's key check does not show the key $key"
    echo "    the key in the keyring package, as the README shows it: $key"
    echo "    /etc/apt/sources.list.d/vireta.sources:"
    sed 's/^/        /' "$root/etc/apt/sources.list.d/vireta.sources"
    installed=$(installed_version vireta)
    [ "$installed" = "$1" ] || fail "the README's commands installed vireta $installed, not $1"
    echo "vireta $installed installed"
}

# appstream_checks SUITE: what software centres read, from apt's data alone
# (the package is removed first), and the window of the installed program.
appstream_checks() {
    phase "Debian $1: AppStream data as apt fetched it"
    in_user_root "apt-get remove -q vireta >/dev/null && appstreamcli refresh-cache --force >/dev/null &&
        appstreamcli search HbA1c && appstreamcli get --details app.orbelle.Vireta" >"$work/as.log" 2>&1 \
        || { cat "$work/as.log"; fail "appstreamcli found no Vireta on Debian $1"; }
    sed 's/^/    /' "$work/as.log" | grep -v '^    *$' | grep -v '^     ' | head -n 30
    for word in glucose diabetes Vireta; do
        in_user_root "appstreamcli search $word" | grep -q '^Identifier: app.orbelle.Vireta' \
            || fail "appstreamcli search $word does not find Vireta"
    done
    echo "appstreamcli search glucose, diabetes and Vireta find it too"
    summary=$(sed -n 's|.*<summary>\(.*\)</summary>.*|\1|p' "$metainfo")
    grep -q "^Summary: $summary\$" "$work/as.log" || fail "appstreamcli gives no summary '$summary'"
    grep -q '^Name: Vireta$' "$work/as.log" || fail "appstreamcli gives no name Vireta"
    grep -q "^Icon: " "$work/as.log" || fail "appstreamcli gives no icon"
    icon=$(find "$root"/var/lib/swcatalog/icons "$root"/var/lib/app-info/icons -name vireta_app.orbelle.Vireta.png 2>/dev/null | head -n 1)
    [ -n "$icon" ] || fail "no icon file from the repository's icon tarballs"
    echo "icon: ${icon#"$root"}, $(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%dx%d PNG" % struct.unpack(">II", d[16:24]))' "$icon")"
    # Every screenshot, as a software centre shows it, from the repository.
    in_user_root "appstreamcli dump app.orbelle.Vireta" >"$work/dump.log" 2>&1 || { cat "$work/dump.log"; fail "appstreamcli dump failed"; }
    shots=$(grep -o "$VIRETA_APT_URL/media/[^<\" ]*_orig\.png" "$work/dump.log" | sort -u)
    [ "$(echo "$shots" | grep -c .)" -eq "$(echo "$urls" | wc -l)" ] \
        || fail "appstreamcli gives $(echo "$shots" | grep -c .) screenshots, not $(echo "$urls" | wc -l): $shots"
    for shot in $shots; do
        python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1]).read()' "$shot" \
            || fail "the screenshot $shot is not served"
    done
    echo "screenshots: $(echo "$shots" | grep -c .), each served from $VIRETA_APT_URL/media/"
}

window_check() {
    phase "Debian $1: the installed program's window on Xvfb"
    in_user_root "apt-get install -q vireta >/dev/null &&
        python3 /srv/scripts/session.py run sh -ec '. /srv/ci/apt-client.sh; vireta_window'" \
        >"$work/window.log" 2>&1 || { cat "$work/window.log"; fail "no Vireta window on Debian $1"; }
    grep '"Vireta"' "$work/window.log" | head -n 1 | sed 's/^ */    window: /'
}

# gnome_software_check SUITE: GNOME Software finds, shows, installs and
# opens Vireta (ci/gnome-software.py); vireta is removed first.
gnome_software_check() {
    phase "Debian $1: GNOME Software"
    in_user_root "apt-get purge -q vireta >/dev/null && apt-get install -q --no-install-recommends \
        gnome-software iso-codes python3-pyatspi at-spi2-core imagemagick packagekit packagekit-tools dbus polkitd >/dev/null"
    gnome_shots=$(mktemp -d /var/tmp/vireta-gnome-software-XXXXXX)
    chmod 755 "$gnome_shots"
    status=0
    in_user_root "mkdir -p /tmp/xdg && chmod 700 /tmp/xdg && with_packagekit env XDG_RUNTIME_DIR=/tmp/xdg \
        python3 /srv/scripts/session.py run --screen 1280x900x24 dbus-run-session -- python3 /srv/ci/gnome-software.py /srv/shots" \
        "$gnome_shots" /srv/shots >"$work/gnome-software.log" 2>&1 || status=$?
    grep -E '^(ok|FAIL|screenshot):' "$work/gnome-software.log" | sed 's/^/    /'
    echo "GNOME Software's screenshots and log: $gnome_shots"
    [ "$status" -eq 0 ] || { tail -n 30 "$work/gnome-software.log"; fail "GNOME Software did not find, show, install or open Vireta"; }
}

# discover_check SUITE install|update [VERSION]: KDE Discover, the real
# client with its PackageKit backend, in KWin on Wayland nested in Xvfb
# with buses of its own (ci/discover.py; sh ci/plasma.sh --discover starts
# this form): searched for "HbA1c" it lists Vireta with its icon and
# summary, its page shows the description and screenshots, Install
# installs it through PackageKit and Launch starts it, vireta removed
# first; or, VERSION published, its Updates page offers Vireta and
# updating brings it. Plasma's downloads are kept in
# /var/cache/vireta-ci/trixie-discover (a cache of its own: apt locks it).
discover_check() {
    phase "Debian $1: KDE Discover, $2"
    if [ "$2" = install ]; then
        discover_shots=$(mktemp -d /var/tmp/vireta-discover-XXXXXX)
        chmod 755 "$discover_shots"
        mkdir -p /var/cache/vireta-ci/trixie-discover/apt
        in_user_root "apt-get purge -q vireta >/dev/null && apt-get install -q --no-install-recommends \
            plasma-discover plasma-desktop breeze-icon-theme kwin-wayland qt6-wayland python3-pyatspi \
            at-spi2-core xvfb x11-apps xdotool imagemagick packagekit packagekit-tools dbus polkitd >/dev/null" \
            /var/cache/vireta-ci/trixie-discover/apt /var/cache/apt/archives
    fi
    status=0
    in_user_root "with_packagekit python3 /srv/ci/discover.py /srv/shots $2 ${3:-}" "$discover_shots" /srv/shots \
        >"$work/discover-$2.log" 2>&1 || status=$?
    grep -E '^(ok|FAIL|note|screenshot):' "$work/discover-$2.log" | sed 's/^/    /'
    cp "$work/discover-$2.log" "$discover_shots/"
    echo "KDE Discover's screenshots and logs: $discover_shots"
    # The updates are still checked after a failed install: the update
    # stage ends the check.
    [ "$status" -eq 0 ] || discover_failed="${discover_failed:-}$2 "
    [ "$2" = install ] || [ -z "${discover_failed:-}" ] || fail "KDE Discover: ${discover_failed}failed"
}

# refusals SUITE: apt refuses the two copies and installs nothing.
refusals() {
    sources=/etc/apt/sources.list.d/vireta.sources
    cp "$root$sources" "$work/sources"
    in_user_root "apt-get purge -q vireta >/dev/null && rm -rf /var/lib/apt/lists/*"
    for copy in other-key changed; do
        sed "s|^URIs: .*|URIs: http://127.0.0.1:$port/$copy/|" "$work/sources" >"$root$sources"
        phase "Debian $1: apt and the repository's copy $copy/"
        if in_user_root "apt-get update -q" >"$work/refused.log" 2>&1 && ! grep -q '^[EW]:' "$work/refused.log"; then
            cat "$work/refused.log"
            fail "apt took the repository $copy/"
        fi
        grep -E '^[EW]:' "$work/refused.log" | head -n 3 | sed 's/^/    /'
        in_user_root "apt-get install -q vireta" >"$work/refused-install.log" 2>&1 \
            && fail "apt installed vireta from the repository $copy/"
        grep -E '^E:' "$work/refused-install.log" | head -n 1 | sed 's/^/    /'
        [ -z "$(installed_version vireta)" ] || fail "vireta is installed after the repository $copy/ was refused"
        echo "refused: $copy/, vireta not installed"
        in_user_root "rm -rf /var/lib/apt/lists/*"
    done
    cp "$work/sources" "$root$sources"
}

upgrade_check() {
    phase "Debian $2: apt update && apt upgrade"
    in_user_root "apt-get update -q && apt-get upgrade -q" >"$work/upgrade.log" 2>&1 \
        || { cat "$work/upgrade.log"; fail "apt upgrade failed on Debian $2"; }
    grep -E 'upgraded,|^Unpacking vireta|^Setting up vireta|^[EW]:' "$work/upgrade.log" | sed 's/^/    /'
    installed=$(installed_version vireta)
    [ "$installed" = "$1" ] || fail "apt upgrade left vireta $installed, not $1"
    echo "upgraded to vireta $installed"
}

# updates_cleanly LOG COMMAND: COMMAND, an apt update among it, run in the
# root: it exits 0 and apt prints no error or warning (LOG has its output).
updates_cleanly() { in_user_root "$2" >"$1" 2>&1 && ! grep -q '^[EW]:' "$1"; }

# stand_in VERSION DIR: in DIR, a package named vireta at VERSION for amd64
# with the program's menu entry, metainfo and icons, and a script for its
# program: as the repository and the software centres see Vireta, with no
# build.
stand_in() {
    package=$work/stand-in-$1
    mkdir -p "$2" "$package/DEBIAN" "$package/usr/bin" "$package/usr/share/applications" "$package/usr/share/metainfo"
    printf '#!/bin/sh\necho "a stand-in for vireta %s"\n' "$1" >"$package/usr/bin/vireta"
    chmod 755 "$package/usr/bin/vireta"
    cp packaging/app.orbelle.Vireta.desktop "$package/usr/share/applications/"
    cp packaging/app.orbelle.Vireta.metainfo.xml "$package/usr/share/metainfo/"
    for size in 256 512; do
        mkdir -p "$package/usr/share/icons/hicolor/${size}x$size/apps"
        cp "resources/AppIcon-$size.png" "$package/usr/share/icons/hicolor/${size}x$size/apps/app.orbelle.Vireta.png"
    done
    (cd "$package" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
    printf 'Package: vireta\nVersion: %s\nArchitecture: amd64\nMaintainer: Check <check@invalid>\nDescription: a stand-in for Vireta\n' \
        "$1" >"$package/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$package" "$2/vireta_$1_amd64.deb" >/dev/null
}

# publish_in_steps DIR OLD_VERSION NEW_VERSION: DIR/apt uploaded over the
# repository served by the release's upload command, step by step. After
# each step a client updating from scratch succeeds, without an error or a
# warning, and is offered OLD_VERSION until InRelease is in, NEW_VERSION
# after; then the copies to refuse are made anew.
publish_in_steps() {
    phase "vireta $3 published in steps, a client updating after each"
    for step in 1 2 3 4; do
        done_step=$(sh scripts/apt-publish.sh "$1/apt" "$www/apt" --until "$step" | tail -n 1)
        updates_cleanly "$work/step.log" "rm -f /var/lib/apt/lists/127.0.0.1[:_]* && mkdir -p /root/no-sources && apt-get update -q \
            -o Dir::Etc::SourceList=/etc/apt/sources.list.d/vireta.sources -o Dir::Etc::SourceParts=/root/no-sources" \
            || { cat "$work/step.log"; fail "apt update failed with the upload at step $done_step"; }
        candidate=$(in_user_root "apt-cache policy vireta" | sed -n 's/^ *Candidate: //p')
        expected=$2
        [ "$step" -lt 3 ] || expected=$3
        [ "$candidate" = "$expected" ] || fail "after step $done_step apt offers vireta $candidate, not $expected"
        echo "    after step $done_step: apt update clean, vireta $candidate offered"
    done
    publish "$1"
}

# manual_check VERSION: the README's setup by hand, in place of the keyring
# package, installs vireta VERSION; then what it made is removed.
manual_check() {
    phase "the README's setup by hand"
    commands=$(echo "$manual_commands" | sed "s|https://orbelle.app/vireta/apt|$VIRETA_APT_URL|g")
    updates_cleanly "$work/manual.log" "apt-get purge -q vireta vireta-archive-keyring >/dev/null 2>&1 &&
        rm -f /var/lib/apt/lists/127.0.0.1[:_]* && cd /root && $commands" \
        || { cat "$work/manual.log"; fail "the README's setup by hand failed"; }
    grep -q "$key" "$work/manual.log" || fail "the README's key check by hand does not show the key $key"
    installed=$(installed_version vireta)
    [ "$installed" = "$1" ] || fail "the setup by hand installed vireta $installed, not $1"
    in_user_root "apt-get purge -q vireta >/dev/null && rm /etc/apt/keyrings/vireta-archive-keyring.pgp /etc/apt/sources.list.d/vireta.sources"
    echo "    the key shown, $key; vireta $installed installed from the source written by hand"
}

# keyring_table DEB: the keyring package's apt source, for each release a
# system may name against each state its administrator may have left the
# source in. The source is first written on Debian 12; then the system
# names RELEASE, the package is installed again (an upgrade) and base-files'
# trigger runs, twice. Every maintainer script exits 0, the source is as
# expected, a release without builds is said once, and apt update works.
keyring_table() {
    phase "the keyring package's apt source: each release by each state"
    cp "$1" "$root/root/keyring.deb"
    sources=/etc/apt/sources.list.d/vireta.sources
    in_user_root "[ -e /root/os-release ] || cp /usr/lib/os-release /root/os-release"
    printf '    %-9s %-8s %s\n' release state "the source after the upgrade and the trigger"
    for release in bookworm trixie forky sid noble none; do
        for state in absent written edited deleted; do
            in_user_root "keyring_upgrade $release $state $sources" || { cat "$root/root/table.log"; fail "the keyring package failed on $release with the source $state"; }
            case $release:$state in
                bookworm:absent|bookworm:written|trixie:absent|trixie:written) expected="Suites: $release" ;;
                *:written) expected="Suites: bookworm" ;;
                *:edited) expected="Suites: bookworm, the administrator's line" ;;
                *) expected=none ;;
            esac
            found=none
            if [ -f "$root$sources" ]; then
                found=$(grep '^Suites:' "$root$sources")
                ! grep -q "^# the administrator s line" "$root$sources" || found="$found, the administrator's line"
            fi
            [ "$found" = "$expected" ] || { cat "$root/root/table.log"; fail "on $release with the source $state: $found, not $expected"; }
            told=$(grep -c 'has no builds for this release' "$root/root/table.log" || true)
            case $release in bookworm|trixie) [ "$told" -eq 0 ] ;; *) [ "$told" -eq 1 ] ;; esac \
                || { cat "$root/root/table.log"; fail "on $release with the source $state: said $told times that there are no builds"; }
            updates_cleanly "$work/table-update.log" "apt-get update -q" \
                || { cat "$work/table-update.log"; fail "apt update failed on $release with the source $state"; }
            printf '    %-9s %-8s %s; exit 0; apt update clean%s\n' "$release" "$state" "$found" \
                "$([ "$told" -eq 0 ] || echo "; no builds, said once")"
        done
    done
    in_user_root "cp /root/os-release /usr/lib/os-release && ln -sf ../usr/lib/os-release /etc/os-release &&
        dpkg --purge vireta-archive-keyring >/dev/null && dpkg -i /root/keyring.deb >/dev/null 2>&1"
    phase "purge removes what the keyring package wrote"
    in_user_root "dpkg --purge vireta-archive-keyring >/dev/null 2>&1 &&
        ! ls /etc/apt/sources.list.d/vireta.* /etc/apt/preferences.d/vireta.* /var/lib/vireta-archive-keyring 2>/dev/null &&
        ! grep -q vireta /var/lib/ucf/hashfile /var/lib/ucf/registry" \
        || fail "purge left files of the keyring package behind"
    in_user_root "dpkg -i /root/keyring.deb >/dev/null 2>&1 && apt-get update -q >/dev/null"
    echo "    purged: no apt source, pin, state or ucf record left"
    phase "removal, and the source that version 2.0 wrote"
    in_user_root "dpkg -r vireta-archive-keyring >/dev/null 2>&1 && [ ! -e $sources ] &&
        dpkg -i /root/keyring.deb >/dev/null 2>&1" && grep -q '^Suites: trixie$' "$root$sources" \
        || fail "removal left the unchanged apt source, or an install after it wrote none"
    echo "    removed: the unchanged source went with the key; installed again: written anew"
    in_user_root "echo '# the administrator s line' >>$sources && dpkg -r vireta-archive-keyring >/root/remove.log 2>&1 &&
        grep -q '^# the administrator s line' $sources && grep -q 'is kept' /root/remove.log &&
        dpkg --purge vireta-archive-keyring >/dev/null 2>&1 && [ ! -e $sources ]" \
        || { cat "$root/root/remove.log"; fail "removal did not keep the changed source, or purge did not take it"; }
    echo "    removed: the changed source kept, said so; purged: gone"
    printf '# Written by vireta-archive-keyring for Debian trixie; removed with it.\nTypes: deb\nURIs: %s/\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/vireta-archive-keyring.gpg\n' \
        "$VIRETA_APT_URL" >"$root$sources"
    in_user_root "dpkg -i /root/keyring.deb >/dev/null 2>&1" && grep -q 'vireta-archive-keyring keeps' "$root$sources" \
        && [ ! -e "$root$sources.ucf-dist" ] && in_user_root "apt-get update -q >/dev/null" \
        || fail "the source that version 2.0 wrote was not taken over"
    echo "    the source 2.0 wrote, unchanged: taken over by ucf as the package's own"
}

# pin_check: a package named as one of Debian's, at a higher version in the
# repository, is not installed over Debian's, while vireta still comes
# from the repository.
pin_check() {
    phase "the pin: the repository's hello 99.0 against Debian's"
    policy=$(in_user_root "apt-cache policy hello vireta")
    echo "$policy" | grep -Ev 'Packages$|Installed:|Version table:' | sed 's/^/    /'

    hello=$(echo "$policy" | sed -n '/^hello:/,/^[a-z]/s/^ *Candidate: //p')
    [ -n "$hello" ] && [ "$hello" != 99.0 ] || fail "apt's candidate for hello is '$hello', the repository's"
    in_user_root "apt-get install -q hello >/dev/null 2>&1"
    installed=$(installed_version hello)
    [ "$installed" = "$hello" ] || fail "apt installed hello $installed, not Debian's $hello"
    # The priority of each version, after it in apt's version table.
    echo "$policy" | sed -n '/^vireta:/,/^[a-z]/p' | grep -Eq "^ +(\*\*\* )?$1 500\$" \
        && echo "$policy" | sed -n '/^vireta:/,/^[a-z]/s/^ *Candidate: //p' | grep -qx "$1" \
        || fail "the pin does not offer vireta $1 from the repository at priority 500"
    in_user_root "apt-get purge -q hello >/dev/null 2>&1"
    echo "    hello $installed installed from Debian, not the repository's 99.0; vireta $1 offered from the repository"
}

# rotation DIST: the signing key changes. A client holding keyring 1 (key A)
# updates to keyring 2 (A and B) from the repository signed by A and B;
# then the repository signed by B alone still updates for it; a client that
# never updated gets apt's error, and the README's remedy mends it.
rotation() {
    phase "a change of key: A, then A and B, then B"
    next=$(throwaway_key 'Vireta repository check, next key <next@invalid>' ed25519 2y)
    echo "    key A $key, key B $next"
    cp "$(ls "$1"/vireta-archive-keyring_*_all.deb | sort -V | tail -n 1)" "$root/root/keyring1.deb"
    # The keyring's next version, from a copy of the tree.
    mkdir "$work/next"
    cp -a scripts packaging "$work/next/"
    next_version=$(dpkg-parsechangelog -l packaging/archive-keyring/changelog -S Version).1
    { printf 'vireta-archive-keyring (%s) unstable; urgency=medium\n\n  * Key B, the next signing key.\n\n -- %s  %s\n\n' \
        "$next_version" "Orbelle <hello@orbelle.app>" "$(date -u -R)"; cat packaging/archive-keyring/changelog; } \
        >"$work/next/packaging/archive-keyring/changelog"
    cp -a "$1/apt" "$work/next/apt"
    VIRETA_SIGNING_KEY="$key $next" VIRETA_KEYRING_KEYS="$key $next" named_host sh "$work/next/scripts/apt-repository.sh" \
        "$work/next/apt" >/dev/null || fail "the repository signed by A and B could not be written"
    sh scripts/apt-publish.sh "$work/next/apt" "$www/apt" >/dev/null
    updates_cleanly "$work/rotation.log" "apt-get update -q && apt-get install -q vireta-archive-keyring" || { cat "$work/rotation.log"; fail "keyring 2 did not come from the repository signed by A and B"; }
    [ "$(installed_version vireta-archive-keyring)" = "$next_version" ] \
        || fail "apt did not bring keyring $next_version"
    echo "    signed by A and B: apt update clean, keyring $next_version (A and B) installed"
    cp "$work/next/vireta-archive-keyring_${next_version}_all.deb" "$root/root/keyring2.deb"
    VIRETA_SIGNING_KEY=$next VIRETA_KEYRING_KEYS="$key $next" named_host sh "$work/next/scripts/apt-repository.sh" \
        "$work/next/apt" >/dev/null || fail "the repository signed by B could not be written"
    sh scripts/apt-publish.sh "$work/next/apt" "$www/apt" >/dev/null
    updates_cleanly "$work/rotation.log" "apt-get update -q" \
        || { cat "$work/rotation.log"; fail "the client with keyring 2 cannot update from the repository signed by B"; }
    echo "    signed by B alone: the client with keyring $next_version updates cleanly"
    # A client that never updated: keyring 1, and no lists fetched since.
    in_user_root "dpkg -i /root/keyring1.deb >/dev/null 2>&1 && rm -f /var/lib/apt/lists/127.0.0.1[:_]*"
    updates_cleanly "$work/rotation.log" "apt-get update -q" && fail "a client with keyring 1 took the repository signed by B alone"
    grep -Eq "NO_PUBKEY|Missing key" "$work/rotation.log" || { cat "$work/rotation.log"; fail "apt refused keyring 1's client, but not for the missing key"; }
    grep -E '^(E|W):' "$work/rotation.log" | head -n 3 | sed 's/^/    keyring 1: /'
    updates_cleanly "$work/rotation.log" "apt-get install -q /root/keyring2.deb >/dev/null 2>&1 && apt-get update -q" || { cat "$work/rotation.log"; fail "keyring 2, installed by hand, did not mend the update"; }
    echo "    keyring 2 installed by hand, as the README says: apt update clean again"
}

if [ -n "$trust" ]; then
    root=$work/root
    root_for trixie "$root" >"$work/root.log" 2>&1 &
    root_made=$!
    stand_in 1.0 "$work/v1"
    stand_in 1.1 "$work/v2"
    # A package named as one of Debian's, at a version above Debian's.
    mkdir -p "$work/hello/root/DEBIAN" "$work/hello/root/usr/share/doc/hello"
    echo "Not Debian's hello." >"$work/hello/root/usr/share/doc/hello/README"
    (cd "$work/hello/root" && md5sum usr/share/doc/hello/README >DEBIAN/md5sums)
    printf 'Package: hello\nVersion: 99.0\nArchitecture: all\nMaintainer: Check <check@invalid>\nDescription: not Debian'"'"'s hello\n' \
        >"$work/hello/root/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/hello/root" "$work/hello/hello_99.0_all.deb" >/dev/null
    phase "the repository of the stand-in vireta 1.0, for bookworm and trixie"
    mkdir -p "$work/dist"
    named_host sh scripts/apt-repository.sh "$work/dist/apt" bookworm="$work/v1" trixie="$work/v1" \
        || fail "the repository could not be written"
    publish "$work/dist"
    keyring_lintian "$(ls "$work"/dist/vireta-archive-keyring_*_all.deb)"
    wait "$root_made" || { cat "$work/root.log"; fail "no Debian trixie root"; }
    cat "$work/root.log"
    install_as_readme 1.0 trixie
    phase "the stand-in vireta 1.1, and hello 99.0, added to the repository"
    cp -a "$work/dist/apt" "$work/dist/apt.new"
    named_host sh scripts/apt-repository.sh "$work/dist/apt.new" bookworm="$work/v2" trixie="$work/v2" trixie="$work/hello" \
        >/dev/null || fail "the repository could not be written"
    rm -rf "$work/dist/apt" && mv "$work/dist/apt.new" "$work/dist/apt"
    publish_in_steps "$work/dist" 1.0 1.1
    manual_check 1.1
    keyring_table "$(ls "$work"/dist/vireta-archive-keyring_*_all.deb)"
    pin_check 1.1
    rotation "$work/dist"
    echo "PASS: the repository's trust: the README's commands and setup by hand, an upload in steps, the keyring package on every release by every state of its source, the pin, and a change of key ($(($(date +%s) - start)) s)"
    exit 0
fi

if [ -n "$no_build" ]; then
    old_version=$(dpkg-deb -f "$(ls "$old"/vireta_*_amd64.deb | head -n 1)" Version)
    new_version=$(dpkg-deb -f "$(ls "$new"/vireta_*_amd64.deb | head -n 1)" Version)
    dpkg --compare-versions "$new_version" gt "$old_version" || fail "$new holds $new_version, not newer than $old's $old_version"
    keyring_version=$(dpkg-parsechangelog -l packaging/archive-keyring/changelog -S Version)
    mkdir -p "$work/dist"
    root=$work/root
    # What vireta depends on is there already, so that the check spends its
    # time on the repository.
    depends=$(dpkg-deb -f "$(ls "$old"/vireta_*_amd64.deb | head -n 1)" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//' | grep . | tr '\n' ' ')
    root_for trixie "$root" "$depends" &
    root_made=$!
    phase "the repository of vireta $old_version"
    named_host sh scripts/apt-repository.sh "$work/dist/apt" trixie="$old" \
        || fail "the repository could not be written"
    publish "$work/dist"
    keyring_lintian "$work/dist/vireta-archive-keyring_${keyring_version}_all.deb"
    wait "$root_made" || fail "no Debian trixie root"
    install_as_readme "$old_version" trixie
    appstream_checks trixie
    window_check trixie
    [ -z "$gnome" ] || gnome_software_check trixie
    [ -z "${discover:-}" ] || discover_check trixie install
    phase "vireta $new_version added to the repository"
    cp -a "$work/dist/apt" "$work/dist/apt.new"
    named_host sh scripts/apt-repository.sh "$work/dist/apt.new" trixie="$new" >/dev/null \
        || fail "the repository could not be written"
    rm -rf "$work/dist/apt" && mv "$work/dist/apt.new" "$work/dist/apt"
    publish "$work/dist"
    [ -z "${discover:-}" ] || discover_check trixie update "$new_version"
    upgrade_check "$new_version" trixie
    refusals trixie
    echo "PASS: the README's commands installed vireta $old_version from the signed repository, AppStream data found it, apt upgraded it to $new_version, and refused another key's and a changed index ($(($(date +%s) - start)) s)"
    exit 0
fi

# pkcon ARGS...: PackageKit's client, with the daemon on a system bus of
# the root's own, started anew for each call.
pkcon_in() { in_user_root "with_packagekit pkcon --plain --noninteractive $*"; }

suites=${VIRETA_APT_SUITES:-bookworm trixie}

phase "a throwaway clone of $(git rev-parse --short HEAD)"
head=$(git rev-parse HEAD)
git clone -q . "$work/vireta"
cd "$work/vireta"
git checkout -q --detach "$head"
git config user.name "Repository check"
git config user.email check@invalid
for suite in $suites; do
    mkdir -p "$work/roots"
    root_for "$suite" "$work/roots/$suite" "packagekit packagekit-tools dbus polkitd" >"$work/root-$suite.log" 2>&1 &
    echo $! >"$work/root-$suite.pid"
done

# A refusal (refused) leaves dist/apt as it was.
refusal_state() { (cd dist 2>/dev/null && find apt -type f -exec sha256sum {} + 2>/dev/null | sort | sha256sum); }
refusal_change="dist/apt changed"

echo "One fix." >"$work/notes"
phase "release 2.0.1"
sh scripts/release.sh 2.0.1 "$work/notes" | tail -n 2
refused "needs VIRETA_SIGNING_KEY: apt refuses an unsigned repository" \
    env -u VIRETA_SIGNING_KEY sh scripts/release.sh --apt 2.0.1
refused "no tag v2.0.9" sh scripts/release.sh --apt 2.0.9
throwaway_key 'Weak key <weak@invalid>' rsa2048 1y >/dev/null
refused "signs with RSA of 2048 bits" env VIRETA_SIGNING_KEY=weak@invalid sh scripts/release.sh --apt 2.0.1
phase "release.sh --apt 2.0.1 ($suites; ${VIRETA_APT_ARCHS:-amd64 arm64 i386})"
named_host sh scripts/release.sh --apt 2.0.1 || fail "release.sh --apt 2.0.1 failed"
find dist -maxdepth 4 | sort | sed 's/^/    /'
publish dist
keyring_lintian "$(ls dist/vireta-archive-keyring_*_all.deb | sort -V | tail -n 1)"

# A version in the repository already, with other contents: refused,
# dist/apt unchanged.
# A build of the first suite, changed by one byte.
first_suite=${suites%% *}
first=dist/apt/$(sed -n 's/^Filename: \(.*vireta_2\.0\.1-1~.*_amd64\.deb\)$/\1/p' dist/apt/dists/"$first_suite"/main/binary-amd64/Packages | head -n 1)
mkdir "$work/changed-deb"
cp "$first" "$work/changed-deb/"
printf 'X' | dd of="$work/changed-deb/${first##*/}" bs=1 seek=200 conv=notrunc 2>/dev/null
cp -a dist/apt "$work/apt-copy"
refused "${first##*/} is in the repository already, with other contents" \
    named_host sh scripts/apt-repository.sh "$work/apt-copy" "${first_suite}=$work/changed-deb"

for suite in $suites; do
    wait "$(cat "$work/root-$suite.pid")" || { cat "$work/root-$suite.log"; fail "no Debian $suite root"; }
    cat "$work/root-$suite.log"
    root=$work/roots/$suite
    version=$(sed -n "s/^Version: \(2\.0\.1-1~.*\)/\1/p" "$www/apt/dists/$suite/main/binary-amd64/Packages")
    install_as_readme "$version" "$suite"
    appstream_checks "$suite"
    window_check "$suite"
    [ "$suite" != trixie ] || gnome_software_check "$suite"
    phase "Debian $suite: PackageKit"
    in_user_root "apt-get purge -q vireta >/dev/null"
    pkcon_in search name vireta >"$work/pk.log" 2>&1 || { cat "$work/pk.log"; fail "pkcon search name vireta failed"; }
    grep -E 'vireta' "$work/pk.log" | sed 's/^/    /'
    grep -q "vireta-$version\.amd64" "$work/pk.log" || fail "pkcon search does not find vireta $version"
    pkcon_in install vireta >"$work/pk.log" 2>&1 || { cat "$work/pk.log"; fail "pkcon install vireta failed"; }
    grep -E 'Installing|vireta|Finished' "$work/pk.log" | tail -n 4 | sed 's/^/    /'
    [ "$(installed_version vireta)" = "$version" ] || fail "pkcon did not install vireta $version"
    echo "pkcon installed vireta $version"
done

phase "release 2.0.2"
echo "Another fix." >"$work/notes"
sh scripts/release.sh 2.0.2 "$work/notes" | tail -n 2
phase "release.sh --apt 2.0.2"
named_host sh scripts/release.sh --apt 2.0.2 || fail "release.sh --apt 2.0.2 failed"
find dist -maxdepth 4 | sort | sed 's/^/    /'
publish dist
grep -h '^Version:' "$www"/apt/dists/*/main/binary-amd64/Packages | sort | sed 's/^/    amd64 /'

for suite in $suites; do
    root=$work/roots/$suite
    version=$(sed -n "s/^Version: \(2\.0\.2-1~.*\)/\1/p" "$www/apt/dists/$suite/main/binary-amd64/Packages")
    phase "Debian $suite: pkcon get-updates"
    pkcon_in refresh >/dev/null 2>&1 || true
    pkcon_in get-updates >"$work/pk.log" 2>&1 || true
    grep -E 'vireta' "$work/pk.log" | sed 's/^/    /'
    grep -q "vireta-$version\.amd64" "$work/pk.log" || { cat "$work/pk.log"; fail "pkcon get-updates does not offer vireta $version"; }
    upgrade_check "$version" "$suite"
    refusals "$suite"
done

case " $suites " in *" bookworm "*)
    phase "Debian 12 moved to 13: the keyring package's apt source follows"
    root=$work/roots/bookworm
    sed -i 's/^VERSION_CODENAME=.*/VERSION_CODENAME=trixie/' "$root/usr/lib/os-release"
    in_user_root "dpkg-trigger --no-await /usr/lib/os-release && dpkg --triggers-only --pending"
    grep -q '^Suites: trixie$' "$root/etc/apt/sources.list.d/vireta.sources" \
        || fail "the apt source did not follow the release: $(cat "$root/etc/apt/sources.list.d/vireta.sources")"
    echo "    $(grep '^Suites:' "$root/etc/apt/sources.list.d/vireta.sources")"
    ;;
esac
phase "a build that fails: an architecture the mirror lacks"
refused "no build of vireta 2.0.2 for trixie sparc64" \
    env VIRETA_APT_SUITES=trixie VIRETA_APT_ARCHS=sparc64 sh scripts/release.sh --apt 2.0.2
echo "PASS: Vireta's apt repository on Debian $suites: the README's commands, AppStream data, PackageKit, the upgrade to 2.0.2 and the two refusals ($(($(date +%s) - start)) s)"
