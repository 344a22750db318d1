#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The user's path to Vireta: the signed apt repository, installed from as
# the README says, in fresh Debian roots.
#
#   sh ci/apt-repository.sh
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
# minutes here: VIRETA_APT_SUITES and VIRETA_APT_ARCHS, which the release
# command reads, build fewer (the roots are those of the suites built);
# the builds skip their tests (DEB_BUILD_OPTIONS=nocheck) unless
# VIRETA_APT_TESTS is set, as the package stage runs them.
#
#   sh ci/apt-repository.sh --quick OLD_DIR NEW_DIR
# CI's form: OLD_DIR and NEW_DIR hold Debian 13 amd64 builds (vireta_*.deb,
# and the .dsc with its files where there), NEW newer. The repository is
# written from them by the code the release command uses
# (scripts/apt-repository.sh), signed with a throwaway key, the keyring
# package lintian-clean; in one fresh Debian 13 root: the README's
# commands install OLD, appstreamcli gives the component, apt upgrade
# brings NEW, and the two refusals. No builds, no PackageKit.
# --gnome-software adds the GNOME Software check below.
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
# shellcheck source=ci/debian-root.sh
. "$(dirname "$0")/debian-root.sh"
cd "$(dirname "$0")/.."
. scripts/common.sh
quick=""
case "${1:-}" in
    --quick)
        [ $# -eq 3 ] || { [ $# -eq 4 ] && [ "$4" = --gnome-software ]; } \
            || fail "usage: sh ci/apt-repository.sh [--quick OLD_DIR NEW_DIR [--gnome-software]]"
        quick=1
        gnome=${4:-}
        old=$(input_folder "$2")
        new=$(input_folder "$3")
        ;;
    '') ;;
    *) fail "usage: sh ci/apt-repository.sh [--quick OLD_DIR NEW_DIR [--gnome-software]]" ;;
esac
[ "$(id -u)" -eq 0 ] || fail "$0 makes Debian roots: run it as root"
sh scripts/install-missing.sh mmdebstrap util-linux git gnupg apt-utils openssl python3 \
    xz-utils sbuild uidmap devscripts iproute2 lintian
start=$(date +%s)
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
work_folder
chmod 755 "$work"
server=""
cleanup_servers() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    gpgconf --kill gpg-agent 2>/dev/null || true
}
trap 'cleanup_servers; if grep -q " $work/" /proc/self/mountinfo; then echo "left $work in place: something is mounted in it" >&2; else rm -rf --one-file-system "$work"; fi' EXIT
trap 'exit 1' INT TERM

# The throwaway keys: the repository's, and another that apt must refuse.
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Vireta repository check <check@invalid>' ed25519 sign 1d 2>/dev/null
gpg --batch --quiet --passphrase '' --quick-gen-key 'Some other repository <other@invalid>' ed25519 sign 1d 2>/dev/null
key=$(gpg --batch --with-colons --list-secret-keys 'Vireta repository check' 2>/dev/null | awk -F: '/^fpr/ { print $10; exit }')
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
# its HTTPS server running meanwhile. The quick form, which needs no other
# network, runs it in a network namespace of its own, so that it can run
# beside anything else; the release command's builds need the mirror.
named_host() {
    unshare --mount --propagation private ${quick:+--net} sh -c '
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
        exit "$status"' "$work" "$quick" "$@"
}

# publish: dist/apt as the server shows it, and the two copies to refuse:
# one whose InRelease and Release.gpg another key signed, one whose
# Packages files were changed after signing.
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
        sed -i 's/^Description: .*/Description: changed after signing/' "$packages"
        gzip -9nkf "$packages"
        xz -kf "$packages"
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
echo "$readme_commands" | grep -q 'apt install ./vireta-archive-keyring_' \
    || fail "README.md has no install commands under \"From the repository\""
echo "the README's commands:"
echo "$readme_commands" | sed 's/^/    /'

# root_for SUITE DIR [PACKAGES]: a fresh root for the user: sudo, as the
# README has it, an X server to show the window, and the AppStream tools
# and icons a desktop has (gnome-software and plasma-discover bring them).
root_for() {
    phase "a fresh Debian $1 root"
    # shellcheck disable=SC2086
    make_root "$1" "$2" sudo appstream apt-config-icons xvfb xauth x11-utils ${3:-}
    # The README's commands answer apt's questions; here nobody does.
    echo 'APT::Get::Assume-Yes "true";' >"$2/etc/apt/apt.conf.d/90yes"
}
in_user_root() { in_root "$root" "$1" "$www" /srv/www; }

# install_as_readme VERSION SUITE: the README's commands, the download
# being in the root's working folder, then the checks on what they did.
install_as_readme() {
    keyring=$(cd "$www" && ls vireta-archive-keyring_*_all.deb | sort -V | tail -n 1)
    cp "$www/$keyring" "$root/root/"
    commands=$(echo "$readme_commands" | sed "s|vireta-archive-keyring_VERSION_all\.deb|$keyring|")
    phase "Debian $2: the README's commands"
    in_user_root "cd /root && $commands" >"$work/readme.log" 2>&1 || { cat "$work/readme.log"; fail "the README's commands failed on Debian $2"; }
    grep -E '^\$|127\.0\.0\.1|^Setting up vireta|^E:|^W:' "$work/readme.log" | sed 's/^/    /'
    echo "    /etc/apt/sources.list.d/vireta.sources:"
    sed 's/^/        /' "$root/etc/apt/sources.list.d/vireta.sources"
    installed=$(in_user_root "dpkg-query -W -f '\${Version}' vireta")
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
    in_user_root "apt-get install -q vireta >/dev/null && xvfb-run -a sh -c '
        XDG_RUNTIME_DIR=/tmp vireta & program=\$!
        for i in \$(seq 100); do xwininfo -root -tree | grep -q \"\\\"Vireta\\\"\" && break; sleep 0.2; done
        xwininfo -root -tree | grep \"\\\"Vireta\\\"\"; status=\$?; kill \$program; exit \$status'" \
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
    in_root "$root" "mkdir -p /run/dbus /tmp/xdg && chmod 700 /tmp/xdg && dbus-daemon --system --fork --nopidfile &&
        (/usr/libexec/packagekitd >/tmp/packagekitd.log 2>&1 &) && sleep 1 &&
        XDG_RUNTIME_DIR=/tmp/xdg xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session -- \
            python3 /srv/ci/gnome-software.py /srv/shots" \
        "$www" /srv/www "$PWD/ci" /srv/ci "$gnome_shots" /srv/shots >"$work/gnome-software.log" 2>&1 || status=$?
    grep -E '^(ok|FAIL|screenshot):' "$work/gnome-software.log" | sed 's/^/    /'
    echo "GNOME Software's screenshots and log: $gnome_shots"
    [ "$status" -eq 0 ] || { tail -n 30 "$work/gnome-software.log"; fail "GNOME Software did not find, show, install or open Vireta"; }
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
        in_user_root "! dpkg-query -W -f '\${Status}' vireta 2>/dev/null | grep -q 'ok installed'" \
            || fail "vireta is installed after the repository $copy/ was refused"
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
    installed=$(in_user_root "dpkg-query -W -f '\${Version}' vireta")
    [ "$installed" = "$1" ] || fail "apt upgrade left vireta $installed, not $1"
    echo "upgraded to vireta $installed"
}

if [ -n "$quick" ]; then
    old_version=$(dpkg-deb -f "$(ls "$old"/vireta_*_amd64.deb | head -n 1)" Version)
    new_version=$(dpkg-deb -f "$(ls "$new"/vireta_*_amd64.deb | head -n 1)" Version)
    dpkg --compare-versions "$new_version" gt "$old_version" || fail "$new holds $new_version, not newer than $old's $old_version"
    keyring_version=${old_version#*:}
    keyring_version=${keyring_version%-*}
    mkdir -p "$work/dist"
    root=$work/root
    # What vireta depends on is there already, so that the check spends its
    # time on the repository.
    depends=$(dpkg-deb -f "$(ls "$old"/vireta_*_amd64.deb | head -n 1)" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//' | grep . | tr '\n' ' ')
    root_for trixie "$root" "$depends" &
    root_made=$!
    phase "the repository of vireta $old_version"
    named_host sh scripts/apt-repository.sh "$work/dist/apt" "$keyring_version" trixie="$old" \
        || fail "the repository could not be written"
    publish "$work/dist"
    keyring_lintian "$work/dist/vireta-archive-keyring_${keyring_version}_all.deb"
    wait "$root_made" || fail "no Debian trixie root"
    install_as_readme "$old_version" trixie
    appstream_checks trixie
    window_check trixie
    [ -z "$gnome" ] || gnome_software_check trixie
    phase "vireta $new_version added to the repository"
    cp -a "$work/dist/apt" "$work/dist/apt.new"
    named_host sh scripts/apt-repository.sh "$work/dist/apt.new" "$keyring_version" trixie="$new" >/dev/null \
        || fail "the repository could not be written"
    rm -rf "$work/dist/apt" && mv "$work/dist/apt.new" "$work/dist/apt"
    publish "$work/dist"
    upgrade_check "$new_version" trixie
    refusals trixie
    echo "PASS: the README's commands installed vireta $old_version from the signed repository, AppStream data found it, apt upgraded it to $new_version, and refused another key's and a changed index ($(($(date +%s) - start)) s)"
    exit 0
fi

# pkcon ARGS...: PackageKit's client, with the daemon on a system bus of
# the root's own, started anew for each call.
pkcon_in() {
    in_user_root "mkdir -p /run/dbus && dbus-daemon --system --fork --nopidfile &&
        (/usr/libexec/packagekitd >/tmp/packagekitd.log 2>&1 &) && sleep 1 && pkcon --plain --noninteractive $*"
}

suites=${VIRETA_APT_SUITES:-bookworm trixie}
export DEB_BUILD_OPTIONS="${VIRETA_APT_TESTS:+parallel=2}${VIRETA_APT_TESTS:-nocheck parallel=2}"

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
    eval "made_$suite=\$!"
done

# refused EXPECTED COMMAND...: the command fails with one line on its
# standard error that says EXPECTED (what it had done so far goes to its
# standard output), and dist/apt is as it was.
refused() {
    expected=$1
    shift
    before=$(cd dist 2>/dev/null && find apt -type f -exec sha256sum {} + 2>/dev/null | sort | sha256sum)
    ! output=$("$@" 2>&1 >/dev/null) || fail "not refused: $*"
    [ "$(echo "$output" | grep -c .)" -eq 1 ] || fail "$*: refused in more than one line:
$output"
    case "$output" in *"$expected"*) ;; *) fail "$*: refused with '$output', not '$expected'" ;; esac
    after=$(cd dist 2>/dev/null && find apt -type f -exec sha256sum {} + 2>/dev/null | sort | sha256sum)
    [ "$before" = "$after" ] || fail "$*: refused, but dist/apt changed"
    echo "refused: $* -> $output"
}

echo "One fix." >"$work/notes"
phase "release 2.0.1"
sh scripts/release.sh 2.0.1 "$work/notes" | tail -n 2
refused "needs VIRETA_SIGNING_KEY: apt refuses an unsigned repository" \
    env -u VIRETA_SIGNING_KEY sh scripts/release.sh --apt 2.0.1
refused "no tag v2.0.9" sh scripts/release.sh --apt 2.0.9
phase "release.sh --apt 2.0.1 ($suites; ${VIRETA_APT_ARCHS:-amd64 arm64 i386})"
named_host sh scripts/release.sh --apt 2.0.1 || fail "release.sh --apt 2.0.1 failed"
find dist -maxdepth 4 | sort | sed 's/^/    /'
publish dist
keyring_lintian dist/vireta-archive-keyring_2.0.1_all.deb

# A version in the repository already, with other contents: refused,
# dist/apt unchanged.
# The first suite's build: another suite would change the keyring package too.
first_suite=${suites%% *}
first=$(ls dist/apt/pool/main/v/vireta/vireta_2.0.1-1~*_amd64.deb | grep -F "$(grep -h '^Filename: .*vireta_2\.0\.1-1~.*_amd64\.deb$' dist/apt/dists/"$first_suite"/main/binary-amd64/Packages | sed 's|.*/||')" | head -n 1)
mkdir "$work/changed-deb"
cp "$first" "$work/changed-deb/"
printf 'X' | dd of="$work/changed-deb/${first##*/}" bs=1 seek=200 conv=notrunc 2>/dev/null
cp -a dist/apt "$work/apt-copy"
refused "${first##*/} is in the repository already, with other contents" \
    named_host sh scripts/apt-repository.sh "$work/apt-copy" 2.0.1 "${first_suite}=$work/changed-deb"

for suite in $suites; do
    eval "wait \$made_$suite" || { cat "$work/root-$suite.log"; fail "no Debian $suite root"; }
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
    [ "$(in_user_root "dpkg-query -W -f '\${Version}' vireta")" = "$version" ] || fail "pkcon did not install vireta $version"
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
