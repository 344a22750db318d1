# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh disable=SC2034 # its variables are for the scripts that source it
# Sourced, after common.sh and as root, by ci-release.sh and ci-arch.sh: a
# fresh minimal root of a Debian release made with mmdebstrap (make_root of
# ci/debian-root.sh) from this machine's Debian mirror, a clean clone of
# this commit in it, and the means to run commands there.
#
# The roots' mounts live in mount namespaces of their own, so they go when
# each command ends; the roots are removed when the script ends, and nothing
# outside them. Packages downloaded for a release are kept in
# /var/cache/vireta-ci: a cache of downloads, so the project's own scripts
# still install everything.
. ci/debian-root.sh

# release_root RELEASE [CACHE]: sets start, mirror, cache, work and root, and
# makes the root in $root with the commit cloned at /src/vireta. Everything
# in $work goes when the script ends. CACHE names the download and compiler
# cache, RELEASE's by default: runs side by side each need their own, as apt
# locks it.
release_root() {
    release=$1
    start=$(date +%s)
    cache=/var/cache/vireta-ci/${2:-$release}
    mkdir -p "$cache/apt"
    work=$(mktemp -d /var/tmp/vireta-ci-XXXXXX)
    root=$work/root
    trap release_cleanup EXIT
    mirror=$(debian_mirror)
    echo "== Debian $release root from $mirror"
    make_root --cache="$cache/apt" --variant=minbase "$release" "$root" ccache
    git clone -q -c advice.detachedHead=false "$PWD" "$root/src/vireta"
    git -C "$root/src/vireta" checkout -q "$(git rev-parse HEAD)"
}

# release_cleanup: at the end, whatever ends the script.
release_cleanup() {
    # A root made in the background is let finish.
    if [ -n "${aroot_made:-}" ]; then
        echo "waiting for a root still being made before removing it" >&2
        wait "$aroot_made" 2>/dev/null || true
    fi
    # An emulator's registration goes with the roots.
    [ -z "${emulator:-}" ] || [ ! -e "/proc/sys/fs/binfmt_misc/$emulator" ] \
        || echo -1 >"/proc/sys/fs/binfmt_misc/$emulator"
    # Only roots with nothing mounted in them are removed, and only within
    # their own file system.
    if grep -q " $work/" /proc/self/mountinfo; then
        echo "left $work in place: something is still mounted in it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}

# run_in ROOT CACHE COMMAND: runs a shell command in /src/vireta of a root,
# as root of that release with a fresh environment, /dev, /proc and /sys
# mounted, the download cache (CACHE/apt) in place and, in another root than
# the first, the first root's /src. Where the root has ccache, CMake builds
# compile through it, into CACHE/ccache, so that what a commit leaves
# unchanged is not compiled again by the next run.
run_in() {
    mkdir -p "$2/ccache"
    unshare --mount --pid --fork --propagation private sh -c '
        root=$1 cache=$2 src=$3; shift 3
        # The root a mount point, as / is on any system: what runs there can
        # then make namespaces of its own (sbuild, unshare).
        mount --bind "$root" "$root"
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --bind "$cache/apt" "$root/var/cache/apt/archives"
        [ "$root/src" -ef "$src" ] || mount --bind "$src" "$root/src"
        compiler_cache=""
        if [ -x "$root/usr/bin/ccache" ]; then
            mkdir -p "$root/var/cache/ccache"
            mount --bind "$cache/ccache" "$root/var/cache/ccache"
            compiler_cache="CCACHE_DIR=/var/cache/ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache"
        fi
        exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 CI=true $compiler_cache sh -c "cd /src/vireta && $1"' sh "$1" "$2" "$root/src" "$3"
}

# in_root COMMAND: run_in the release's root (in place of debian-root.sh's
# in_root DIR COMMAND, for the scripts that source this file).
in_root() { run_in "$root" "$cache" "$1"; }

# install_in PACKAGE...: the command that installs the packages in a root.
install_in() { echo "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $* >/dev/null"; }
