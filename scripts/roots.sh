# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034 # its variables are for the scripts that source it
# Sourced from the top folder, after common.sh and as root, by the scripts
# that build or check Vireta in a fresh root of a Debian release: making
# roots and chroots with mmdebstrap from this machine's Debian mirror, and
# running commands in them.
# Downloads are kept in /var/cache/vireta-ci, a cache only: the project's own
# scripts still install everything they need in each root.

# work_folder: the start of every script that makes roots: fails unless run
# as root, installs the tools used here, and makes a new folder ($work) for
# the roots, removed by remove_work when the script ends.
work_folder() {
    [ "$(id -u)" -eq 0 ] || fail "$0 makes Debian roots: run it as root"
    sh scripts/install-missing.sh mmdebstrap util-linux git
    work=$(mktemp -d /var/tmp/vireta-roots-XXXXXX)
    trap remove_work EXIT
}

# remove_work: removes $work, but only within its own file system, and not
# while something is still mounted in it.
remove_work() {
    if grep -q " $work/" /proc/self/mountinfo; then
        echo "left $work in place: something is still mounted in it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}

# input_folder DIR: the folder of built packages a script was given, as an
# absolute path, or the failure that says what to give. A relative DIR is
# taken from where the script started: the scripts move to the top folder
# first, and cd keeps the folder it left in OLDPWD.
input_folder() {
    [ -n "${1:-}" ] || fail "no folder given: name the folder that holds the built vireta_*.deb and .changes"
    case $1 in /*) _folder=$1 ;; *) _folder=${OLDPWD:-$PWD}/$1 ;; esac
    [ -d "$_folder" ] || fail "no folder $1"
    ls "$_folder"/vireta_*.deb >/dev/null 2>&1 \
        || fail "no vireta_*.deb in $1: build the package first (sh ci/debian.sh leaves it in build-deb/RELEASE/)"
    realpath "$_folder"
}

# make_root [--cache=DIR] [OPTION...] RELEASE DIR [PACKAGE...]: a fresh root
# of the release in DIR (which must not exist; a name ending in .tar or
# .tar.gz makes a tarball of it, as sbuild, autopkgtest and piuparts take),
# with the packages named, set for a root that is thrown away: no syncing of
# every unpacked file, no index of manual pages. Its downloads are kept in
# DIR of --cache (mmdebstrap-RELEASE by default: runs side by side each need
# their own); other options go to mmdebstrap (--variant=minbase, --arch...).
# It comes without package lists: apt-get update first.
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
        --essential-hook='[ ! -e "$1/usr/bin/debconf-set-selections" ] || echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
        --skip=essential/unlink $_options \
        --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -a $_cache/. \"\$1/var/cache/apt/archives/\"" \
        --customize-hook="cp -a \"\$1\"/var/cache/apt/archives/*.deb $_cache/ 2>/dev/null || true" \
        --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
        "$_release" "$_dir" "$(debian_mirror)" >"$_dir.log" 2>&1 \
        || { tail -n 30 "$_dir.log" >&2; fail "could not make a Debian $_release root"; }
    case $_dir in *.tar|*.tar.*) ;; *) [ ! -d "$_dir/etc" ] || cp /etc/resolv.conf "$_dir/etc/resolv.conf" ;; esac
}

# mount_filesystems DIR: /dev, /proc and /sys mounted in a root, in the
# caller's mount namespace, which must be its own so that they go with it.
# The root is made a mount point too, as / is on any system: what runs there
# can then make namespaces of its own (sbuild, unshare). The screen-reader
# test, run here with its session in a root, mounts them so too.
mount_filesystems() {
    mount --bind "$1" "$1"
    mount --rbind /dev "$1/dev"
    mount -t proc proc "$1/proc"
    mount --rbind /sys "$1/sys"
}
roots_library=$PWD/scripts/roots.sh

# in_root DIR COMMAND [OUTSIDE INSIDE]...: runs a shell command (sh -e) in a
# root as its root user, with a fresh environment, its file systems mounted,
# and each OUTSIDE folder bound at INSIDE. The mounts go when the command
# ends.
in_root() {
    _dir=$1 _command=$2
    shift 2
    unshare --mount --pid --fork --propagation private sh -c '
        . "$0"
        dir=$1 command=$2; shift 2
        mount_filesystems "$dir"
        while [ $# -ge 2 ]; do
            mkdir -p "$dir$2" && mount --bind "$1" "$dir$2"
            shift 2
        done
        exec chroot "$dir" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 CI=true DEBIAN_FRONTEND=noninteractive sh -ec "$command"' \
        "$roots_library" "$_dir" "$_command" "$@"
}

# install_in PACKAGE...: the command that installs the packages in a root.
install_in() { echo "apt-get install -y -q --no-install-recommends $* >/dev/null"; }

# commit_root RELEASE [CACHE]: a fresh minimal root of the release in $root,
# within a new $work, with a clean clone of this commit at /src/vireta; sets
# start, cache, work and root. CACHE names the download and compiler cache
# in /var/cache/vireta-ci, RELEASE-SCRIPT by default: runs side by side each
# need their own, as apt locks it.
commit_root() {
    release=$1
    start=$(date +%s)
    cache=/var/cache/vireta-ci/${2:-$release-$(basename "$0" .sh)}
    mkdir -p "$cache/apt" "$cache/ccache"
    work_folder
    root=$work/root
    echo "== Debian $release root from $(debian_mirror)"
    make_root --cache="$cache/apt" --variant=minbase "$release" "$root" ccache
    clone_commit "$root"
}

# clone_commit ROOT: a clean clone of this commit at ROOT/src/vireta, so that
# a work tree with changes checks its commit.
clone_commit() {
    git clone -q -c advice.detachedHead=false "$PWD" "$1/src/vireta"
    git -C "$1/src/vireta" checkout -q "$(git rev-parse HEAD)"
}

# in_commit_root COMMAND: runs a shell command in the clone of commit_root's
# root, with its download cache in place; CMake builds there compile through
# ccache into the cache, so that what a commit leaves unchanged is not
# compiled again by the next run.
in_commit_root() {
    in_root "$root" "export CCACHE_DIR=/var/cache/ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache; cd /src/vireta; $1" \
        "$cache/apt" /var/cache/apt/archives "$cache/ccache" /var/cache/ccache
}
