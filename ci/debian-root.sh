# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034 # its variables are for the scripts that source it
# Sourced by the scripts that check the Debian package in a
# fresh root of a Debian release: making the root, and running commands in it.
# Run as root. The roots are made with mmdebstrap from this machine's Debian
# mirror, and come without package lists (apt-get update first); their
# downloads are kept in /var/cache/vireta-ci/mmdebstrap-RELEASE, so that a
# second run fetches nothing again.

# check_packages DIR [RELEASE] [TOOL...]: the start of every such script,
# given its own arguments and the tools it needs from this machine: moves to
# the top folder, fails unless run as root, and sets input (the folder of
# built packages, absolute), release (trixie unless named), start and work
# (work_folder).
check_packages() {
    # DIR as given, before the script moves to the top folder.
    _given=${1:-}
    [ -z "$_given" ] || _given=$(realpath -m -- "$_given")
    release=${2:-trixie}
    shift 2
    cd "$(dirname "$0")/.." || exit 1
    . scripts/common.sh
    [ "$(id -u)" -eq 0 ] || fail "$0 makes Debian roots: run it as root"
    input=$(input_folder "$_given")
    sh scripts/install-missing.sh mmdebstrap util-linux git "$@"
    start=$(date +%s)
    work_folder
}

# input_folder DIR: the folder of built packages a script was given, as an
# absolute path, or the failure that says what to give.
input_folder() {
    [ -n "${1:-}" ] || fail "no folder given: name the folder that holds the built vireta_*.deb and .changes"
    [ -d "$1" ] || fail "no folder $1"
    ls "$1"/vireta_*.deb >/dev/null 2>&1 \
        || fail "no vireta_*.deb in $1: build the package first (sh ci/debian.sh leaves it in build-deb/RELEASE/)"
    realpath "$1"
}

# make_root [--cache=DIR] [OPTION...] RELEASE DIR [PACKAGE...]: a fresh
# minimal root of the release in DIR (which must not exist; a name ending in
# .tar makes a tarball of it, as sbuild takes), with the packages named, set
# for a root that is thrown away: no syncing of every unpacked file, no index
# of manual pages. Its downloads are kept in DIR of --cache
# (mmdebstrap-RELEASE by default: runs side by side each need their own);
# other options go to mmdebstrap (--variant=minbase, --arch=ARCH...).
make_root() {
    _cache="" _options=""
    while [ $# -gt 0 ]; do
        case "$1" in
            --cache=*) _cache=${1#--cache=} ;;
            --*) _options="$_options $1" ;;
            *) break ;;
        esac
        shift
    done
    _release=$1 _dir=$2
    shift 2
    _cache=${_cache:-/var/cache/vireta-ci/mmdebstrap-$_release}
    mkdir -p "$_cache"
    _include=$(echo "$*" | tr ' ' ',')
    # The mirror's copy of testing can be past its Valid-Until date.
    # shellcheck disable=SC2086
    mmdebstrap --variant=apt --quiet ${_include:+--include="$_include"} \
        --aptopt='Acquire::Check-Valid-Until "false"' --dpkgopt=force-unsafe-io \
        --essential-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
        --skip=essential/unlink $_options \
        --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -a $_cache/. \"\$1/var/cache/apt/archives/\"" \
        --customize-hook="cp -a \"\$1\"/var/cache/apt/archives/*.deb $_cache/ 2>/dev/null || true" \
        --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
        "$_release" "$_dir" "$(debian_mirror)" >"$_dir.log" 2>&1 \
        || { tail -n 30 "$_dir.log" >&2; fail "could not make a Debian $_release root"; }
    case $_dir in *.tar) ;; *) cp /etc/resolv.conf "$_dir/etc/resolv.conf" ;; esac
}

# in_root DIR COMMAND [OUTSIDE INSIDE]...: runs a shell command in a root as
# its root user, with a fresh environment, /dev, /proc and /sys mounted, and
# each OUTSIDE folder bound at INSIDE. The mounts go when the command ends.
in_root() {
    _dir=$1 _command=$2
    shift 2
    unshare --mount --pid --fork --propagation private sh -c '
        dir=$1 command=$2; shift 2
        mount --rbind /dev "$dir/dev"
        mount -t proc proc "$dir/proc"
        mount --rbind /sys "$dir/sys"
        while [ $# -ge 2 ]; do
            mkdir -p "$dir$2" && mount --bind "$1" "$dir$2"
            shift 2
        done
        exec chroot "$dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive sh -ec "$command"' \
        sh "$_dir" "$_command" "$@"
}

# work_folder: a new folder for roots, removed when the script ends unless
# something is still mounted in it.
work_folder() {
    work=$(mktemp -d /var/tmp/vireta-debcheck-XXXXXX)
    trap 'if grep -q " $work/" /proc/self/mountinfo; then echo "left $work in place: something is mounted in it" >&2; else rm -rf --one-file-system "$work"; fi' EXIT
}
