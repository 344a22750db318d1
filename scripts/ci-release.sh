#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI on another Debian release, as a new user of it would start: a fresh
# minimal root of that release (debootstrap, from this machine's Debian
# mirror), a clean clone of this commit in it, and the project's scripts run
# there.
#
#   sh scripts/ci-release.sh RELEASE [--orca-for PROGRAM] [SCRIPT...]
#   sh scripts/ci-release.sh RELEASE --arch ARCH
#
# SCRIPT...         the scripts to run in the root, in turn; without any, the
#                   README's test command, scripts/test.sh
# --orca-for PROGRAM  also the screen-reader test of PROGRAM, built on this
#                   machine, heard by that release's Orca (Qt 6.4 with Orca 48
#                   is what Ubuntu 24.04 pairs)
# --arch ARCH       the release on another Debian architecture (arm64,
#                   riscv64), run through that release's qemu-user: the
#                   README's build made with Debian's cross compiler and the
#                   release's Qt for ARCH, with no warning and no fused
#                   multiply-add in what it built; its package, lintian-clean
#                   and built alike twice; then, in a fresh root of ARCH, the
#                   package installed and every test run, the
#                   screen-reader test included
#
# The roots' mounts live in a mount namespace of this script's, so they go
# when it ends; the roots themselves are removed, and nothing outside them, as
# is the emulator's registration. Packages downloaded for a release are kept
# in /var/cache/vireta-ci: a cache of downloads, so the project's own scripts
# still install everything.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
usage="usage: $0 RELEASE [--orca-for PROGRAM] [SCRIPT...] | RELEASE --arch ARCH"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
release=$1
shift
arch=""
orca_for=""
checks=""
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch=$2; shift ;;
        --orca-for) orca_for=$(realpath "$2"); shift ;;
        -*) echo "unknown option $1; $usage" >&2; exit 2 ;;
        *) [ -f "$1" ] || { echo "no script $1" >&2; exit 2; }; checks="$checks $1" ;;
    esac
    shift
done
[ "$(id -u)" -eq 0 ] || { echo "$0 makes a Debian root: run it as root" >&2; exit 1; }
sh scripts/install-missing.sh debootstrap git util-linux dpkg-dev
[ "$arch" != "$(dpkg --print-architecture)" ] || arch=""
if [ -n "$arch" ] && [ -n "$checks$orca_for" ]; then
    echo "scripts and --orca-for run on this machine's architecture, not with --arch" >&2
    exit 2
fi

start=$(date +%s)
cache=/var/cache/vireta-ci/$release
mkdir -p "$cache/debootstrap" "$cache/apt"
work=$(mktemp -d /var/tmp/vireta-ci-XXXXXX)
root=$work/root
binfmt=/proc/sys/fs/binfmt_misc
cleanup() {
    # The root of another architecture, made in the background, is let finish.
    [ -z "${aroot_made:-}" ] || wait "$aroot_made" 2>/dev/null || true
    # The emulator's registration goes with the roots.
    [ -z "${emulator:-}" ] || [ ! -e "$binfmt/$emulator" ] || echo -1 >"$binfmt/$emulator"
    # Only roots with nothing mounted in them are removed, and only within
    # their own file system.
    if grep -q " $work/" /proc/self/mountinfo; then
        echo "left $work in place: something is still mounted in it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

# This machine's Debian mirror, as apt here is set up to use it.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null \
    | grep -m1 '/debian/$' || true)
mirror=${mirror:-http://deb.debian.org/debian/}
# An older debootstrap lacks the newest release names; every Debian release
# since bookworm is made the same way as sid.
script=/usr/share/debootstrap/scripts/$release
[ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
echo "== Debian $release root from $mirror"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$release" "$root" "$mirror" "$script" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
# setup_root ROOT: name resolution, and apt and dpkg set for a root that is
# thrown away after the run: no syncing of every unpacked file, no index of
# manual pages.
setup_root() {
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    # The mirror's copy of testing can be past its Valid-Until date.
    echo 'Acquire::Check-Valid-Until "false";' >"$1/etc/apt/apt.conf.d/99vireta-ci"
    echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/vireta-ci"
    echo 'man-db man-db/auto-update boolean false' | chroot "$1" debconf-set-selections
}
setup_root "$root"
git clone -q -c advice.detachedHead=false "$PWD" "$root/src/vireta"
git -C "$root/src/vireta" checkout -q "$(git rev-parse HEAD)"

# run_in ROOT CACHE COMMAND: runs a shell command in /src/vireta of a root,
# as root of that release with a fresh environment, /dev, /proc and /sys
# mounted, the download cache in place and, in another root than the first,
# the first root's /src.
run_in() {
    unshare --mount --pid --fork --propagation private sh -c '
        root=$1 cache=$2 src=$3; shift 3
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys"
        mount --bind "$cache" "$root/var/cache/apt/archives"
        [ "$root/src" -ef "$src" ] || mount --bind "$src" "$root/src"
        exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 CI=true sh -c "cd /src/vireta && $1"' sh "$1" "$2" "$root/src" "$3"
}
in_root() { run_in "$root" "$cache/apt" "$1"; }
install_in() { echo "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $* >/dev/null"; }

if [ -z "$arch" ]; then
    for check in ${checks:-scripts/test.sh}; do
        echo "== Debian $release: $check"
        in_root "sh $check"
    done
    if [ -n "$orca_for" ]; then
        echo "== $orca_for heard by Debian $release's Orca"
        in_root "sh scripts/install-missing.sh $screenreader_packages"
        /usr/bin/python3 tests/screenreader/test_screenreader.py --root "$root" "$orca_for"
    fi
    echo "Debian $release passed in $(($(date +%s) - start)) s."
    exit 0
fi

# phase TEXT: the phase's title, with the time taken so far.
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }

# Another architecture. Compiling under emulation is many times slower than
# the cross compiler, which is the same GCC release built for this machine
# and gives the same code; the tests run under emulation, in a root of ARCH.
gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
phase "Debian $release: cross compiler for $arch ($gnu_type), Qt for $arch, qemu-user"
in_root "dpkg --add-architecture $arch && apt-get update -q >/dev/null && $(install_in \
    g++ g++-"$gnu_type" cmake ninja-build git file dpkg-dev lintian qemu-user \
    qt6-base-dev-tools qt6-base-dev:"$arch" qt6-base-private-dev:"$arch")"
# The CMake toolchain file: CMake reads its name from the environment.
toolchain=/etc/vireta-ci-$arch.cmake
cat >"$root$toolchain" <<END
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_CXX_COMPILER $gnu_type-g++)
# moc, rcc and uic of this machine
set(QT_HOST_PATH /usr)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE $arch)
END
cross="CMAKE_TOOLCHAIN_FILE=$toolchain"

# The release's qemu-user runs programs of ARCH wherever they start, chroot
# included: registered with binfmt_misc's F flag, the kernel opens it now and
# keeps it. Qt 6.8 starts a program with clone(CLONE_VM|CLONE_VFORK|
# CLONE_PIDFD), which qemu-user before 8.0 refuses (EINVAL).
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
# One registration a run, so that runs side by side keep theirs; one left by
# a run that was killed, whose emulator is gone, is removed.
for entry in "$binfmt"/vireta-ci-*; do
    [ -e "$entry" ] || continue
    [ -e "$(sed -n 's/^interpreter //p' "$entry")" ] || echo -1 >"$entry"
done
emulator=vireta-ci-$cpu-${work##*-}
sed "s|^:qemu-$cpu:|:$emulator:|; s|:/usr/|:$root/usr/|" "$root/usr/share/qemu/binfmt.d/qemu-$cpu.conf" \
    >"$binfmt/register"
echo "$("$root/usr/bin/qemu-$cpu" --version | head -n 1), registered as $emulator"

# The root of ARCH is made meanwhile: unpacked here, set up under emulation.
aroot=$work/$arch
acache=/var/cache/vireta-ci/$release-$arch
mkdir -p "$acache/debootstrap" "$acache/apt"
(
    debootstrap --arch="$arch" --foreign --variant=minbase --cache-dir="$acache/debootstrap" \
        "$release" "$aroot" "$mirror" "$script" >"$work/debootstrap-$arch.log" 2>&1
    unshare --mount --propagation private chroot "$aroot" /debootstrap/debootstrap --second-stage \
        >>"$work/debootstrap-$arch.log" 2>&1
    setup_root "$aroot"
    mkdir -p "$aroot/src"
    # What the tests need, most of it ahead of the package: ctest, Qt's test
    # library and its widgets (with the offscreen platform), and the
    # screen-reader test's Orca and X session.
    run_in "$aroot" "$acache/apt" "apt-get update -q >/dev/null && \
        $(install_in cmake libqt6test6 libqt6widgets6 "$screenreader_packages")"
) >"$work/root-$arch.log" 2>&1 &
aroot_made=$!

phase "Debian $release: the README's build, for $arch"
in_root "$cross sh scripts/setup.sh >/src/build.log 2>&1" || { cat "$root/src/build.log"; exit 1; }
cat "$root/src/build.log"
if grep -i 'warning' "$root/src/build.log"; then
    echo "FAIL: the build for $arch warns" >&2
    exit 1
fi
echo "build for $arch: no warning"

# -ffp-contract=off keeps every product rounded before the addition; a fused
# multiply-add (scalar, vector, negated; aarch64's and riscv64's names) in
# anything built would change the last bit of a figure.
in_root "
    files=0 instructions=0 fused=0
    for file in \$(find build -type f | sort); do
        file -b \$file | grep -q '^ELF' || continue
        $gnu_type-objdump -d \$file >/tmp/disassembly
        files=\$((files + 1))
        instructions=\$((instructions + \$(grep -Ec '^ *[0-9a-f]+:[[:space:]]' /tmp/disassembly)))
        if grep -E '[[:space:]](fn?m(add|sub)|fn?ml[as])(\.[a-z0-9]+)?([[:space:]]|\$)' /tmp/disassembly >/tmp/fused; then
            echo \"\$file: \$(wc -l </tmp/fused) fused multiply-add, as:\"; head -n 3 /tmp/fused
            fused=\$((fused + \$(wc -l </tmp/fused)))
        fi
    done
    echo \"fused multiply-add: \$fused in \$instructions instructions of \$files files built\"
    [ \$files -gt 0 ] && [ \$instructions -gt 0 ] && [ \$fused -eq 0 ]"

phase "Debian $release: the $arch package"
in_root "cd build && rm -f vireta_*.deb && cpack -G DEB >/dev/null && dpkg-deb -I vireta_*_$arch.deb \
    | grep -E '^ (Architecture|Depends):' && sha256sum vireta_*_$arch.deb &&
    lintian --pedantic -I -E --display-info --fail-on error,warning vireta_*_$arch.deb && echo 'lintian: no error or warning'"
# Hardened as Debian hardens the architecture: on arm64 every part of the
# program carries return address signing and branch target marks, or the
# linker leaves the mark off the whole.
if [ "$cpu" = aarch64 ]; then
    in_root "readelf -n build/app/vireta | grep 'AArch64 feature: BTI, PAC'" \
        || { echo "FAIL: the program for $arch lacks branch protection" >&2; exit 1; }
fi
in_root "$cross sh scripts/ci-reproducible.sh"

phase "Debian $release on $arch: the package installed, every test"
wait "$aroot_made" || { cat "$work/root-$arch.log"; tail -n 30 "$work/debootstrap-$arch.log"; exit 1; } >&2
run_in "$aroot" "$acache/apt" "$(install_in ./build/vireta_*_$arch.deb) && dpkg-query -W vireta"
# Under emulation the longest suites take many times their usual time. The
# screen-reader test runs too, Orca and its session being of ARCH as well,
# and is required to.
run_in "$aroot" "$acache/apt" "uname -m && QTEST_FUNCTION_TIMEOUT=1800000 QT_QPA_PLATFORM=offscreen \
    VIRETA_SCREENREADER_REQUIRED=1 ctest --test-dir build --output-on-failure -j2 --timeout 1800"
echo "Debian $release on $arch passed in $(($(date +%s) - start)) s."
