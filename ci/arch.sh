#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI on another Debian architecture, through that release's qemu-user: in a
# fresh root of the release for this machine (ci/release-root.sh),
#   - the Debian package built from the source package with Debian's cross
#     compiler and the release's Qt for ARCH (scripts/build-deb.sh
#     --host-arch ARCH: the cross profile, its tests built for ARCH but not
#     run here), lintian-clean, and built alike a second time in another
#     folder;
#   - no warning, and no fused multiply-add in anything it built;
# then, in a fresh root of ARCH, the package installed and every test of
# that build run, the screen-reader test included, and the installed
# program's window test.
#
#   sh ci/arch.sh RELEASE ARCH [--quick]
#
# --quick is CI's every run: the package built once, as the Debian package
# stage compares two builds already, and every test but the screen reader's
# and the installed window's, whose Orca and X session would take most of
# the stage under emulation while what they check does not change with the
# architecture: the figures spoken are the ones the window tests read. The
# random key test types a tenth of its sequences.
# ARCH is Debian's name for the architecture (arm64, i386, riscv64, ...).
# Compiling under emulation is many times slower than the cross compiler,
# which is the same GCC release built for this machine and gives the same
# code; only the tests run under emulation. The emulator's registration is
# removed with the roots.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = --quick ]; } || { echo "usage: $0 RELEASE ARCH [--quick]" >&2; exit 2; }
release=$1
arch=$2
quick=${3:-}
[ "$(id -u)" -eq 0 ] || { echo "$0 makes Debian roots: run it as root" >&2; exit 1; }
sh scripts/install-missing.sh mmdebstrap git util-linux dpkg-dev
[ "$arch" != "$(dpkg --print-architecture)" ] || fail "$arch is this machine's architecture: sh ci/on-release.sh $release"
gnu_type=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null) || fail "Debian knows no architecture $arch"
cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
# qemu-user names a processor as GNU does, but for these.
case "$cpu" in
    i?86) qemu=i386 ;;
    powerpc64le) qemu=ppc64le ;;
    *) qemu=$cpu ;;
esac
. ci/release-root.sh
# Its own download cache, so that stages of two architectures run side by side.
release_root "$release" "$release-host-for-$arch"

# phase TEXT: the phase's title, with the time taken so far.
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }

phase "Debian $release: cross compiler for $arch ($gnu_type), Qt for $arch, qemu-user"
in_root "dpkg --add-architecture $arch && apt-get update -q >/dev/null"
# Debian 12's own qemu-user, 7.2, is linked dynamically, while the emulator
# runs in the root of ARCH, and under it the tests that start a program
# failed (Debian 12's Qt 6.4 for armel started none); its backport, 10.0,
# is Debian 13's static build.
qemu_from=$release
if ! in_root "apt-cache show qemu-user | grep -q '^Description.*static binaries'"; then
    qemu_from=$release-backports
    echo "deb $mirror $qemu_from main" >"$root/etc/apt/sources.list.d/$qemu_from.list"
    in_root "apt-get update -q >/dev/null"
fi
in_root "$(install_in crossbuild-essential-"$arch" git file dpkg-dev debhelper fakeroot lintian) && \
    $(install_in -t "$qemu_from" qemu-user)"

# The release's qemu-user runs programs of ARCH wherever they start, chroot
# included: registered with binfmt_misc's F flag, the kernel opens it now and
# keeps it. Qt 6.8 starts a program with clone(CLONE_VM|CLONE_VFORK|
# CLONE_PIDFD), which qemu-user before 8.0 refuses (EINVAL). Its magic and
# mask for ARCH are qemu's own, which Debian ships for every processor but
# registers only for the foreign ones: not i386 on amd64, whose kernel may
# still refuse 32-bit programs.
binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
# One registration a run, so that runs side by side keep theirs; one left by
# a run that was killed, whose emulator is gone, is removed.
for entry in "$binfmt"/vireta-ci-*; do
    [ -e "$entry" ] || continue
    [ -e "$(sed -n 's/^interpreter //p' "$entry")" ] || echo -1 >"$entry"
done
magic=$root/usr/share/qemu/binfmt.d/qemu-$qemu.conf
[ -e "$magic" ] || fail "$qemu_from's qemu-user has no emulator of $cpu (no ${magic#"$root"})"
emulator=vireta-ci-$qemu-${work##*-}
sed "s|^:qemu-$qemu:|:$emulator:|; s|:/usr/|:$root/usr/|" "$magic" >"$binfmt/register"
echo "$("$root/usr/bin/qemu-$qemu" --version | head -n 1), registered as $emulator"

test_packages="cmake libqt6test6 libqt6widgets6"
[ -n "$quick" ] || test_packages="$test_packages $screenreader_packages"
# The root of ARCH is made meanwhile: unpacked here, set up under emulation.
aroot=$work/$arch
acache=/var/cache/vireta-ci/$release-$arch
mkdir -p "$acache/apt"
(
    # Its packages set up under the emulator registered above, which
    # mmdebstrap's own check, knowing only qemu's registered names, would
    # not find.
    make_root --cache="$acache/apt" --variant=minbase --arch="$arch" --skip=check/qemu "$release" "$aroot"
    mkdir -p "$aroot/src"
    # What the tests need, most of it ahead of the package: ctest, Qt's test
    # library and its widgets (with the offscreen platform), and but for a
    # quick run the screen-reader test's Orca and X session.
    run_in "$aroot" "$acache" "apt-get update -q >/dev/null && \
        $(install_in "$test_packages")"
) >"$work/root-$arch.log" 2>&1 &
aroot_made=$!

# Two jobs, as on the machines CI runs on (debhelper builds with one unless
# told).
phase "Debian $release: the $arch package, from the source package"
in_root "DEB_BUILD_OPTIONS=parallel=2 sh scripts/build-deb.sh --host-arch $arch >/src/package.log 2>&1" \
    || { cat "$root/src/package.log"; exit 1; }
grep -E '^build-deb/.*deb$' "$root/src/package.log"

# Any warning fails, but four notes of the tools around the build: dpkg-architecture's that this machine's compiler is not ARCH's,
# dpkg-shlibdeps' that a library path is diverted (Debian 13 diverts the
# dynamic loader's old path on some architectures, arm64 among them), its
# note on arm's EABI (armhf, armel) that it finds libstdc++'s
# __aeabi_atexit, of version CXXABI_ARM_1.3.3, in no library (the program
# links and runs; Debian's own arm builds of C++ programs show the same), and
# CMake's that the project uses not every variable debhelper sets.
if awk '/^CMake Warning:$/ { held = $0; next }
        held != "" { if ($0 !~ /^  Manually-specified variables were not used by the project:$/) print held; held = "" }
        { print }' "$root/src/package.log" \
    | grep -iE 'warning' \
    | grep -vE '^dpkg-architecture: warning: specified GNU system type|^dpkg-shlibdeps: warning: diversions involved' \
    | grep -vE '^dpkg-shlibdeps: warning: .* unresolvable reference to symbol __aeabi_atexit@CXXABI_ARM_1\.3\.3: ' ; then
    fail "the build for $arch warns"
fi
echo "build for $arch: no warning"

# No fused multiply-add in anything it made.
in_root "sh ci/fused-scan.sh $gnu_type-objdump build-deb/vireta-*/obj-$gnu_type"

again=", and built alike again"
[ -z "$quick" ] || again=""
phase "Debian $release: the $arch package checked$again"
# An older release's lintian warns of a Standards-Version newer than it knows.
in_root "dpkg-deb -I build-deb/vireta_*_$arch.deb | grep -E '^ (Architecture|Depends):' &&
    sha256sum build-deb/*.*deb &&
    lintian --pedantic -I -E --display-info --fail-on error,warning \
        --suppress-tags newer-standards-version build-deb/vireta_*_$arch.changes &&
    echo 'lintian: no error or warning'"
# Hardened as Debian hardens the architecture: on arm64 every part of the
# program carries return address signing and branch target marks, or the
# linker leaves the mark off the whole.
if [ "$cpu" = aarch64 ]; then
    in_root "dpkg-deb -x build-deb/vireta_*_$arch.deb /tmp/installed &&
        readelf -n /tmp/installed/usr/bin/vireta | grep 'AArch64 feature: BTI, PAC'" \
        || fail "the program for $arch lacks branch protection"
fi
# The second build: another clone, in a deeper folder of another name, with
# another umask and time zone.
[ -n "$quick" ] || in_root "mkdir -p /src/again/and/deeper &&
    git -c init.defaultBranch=main clone -q /src/vireta /src/again/and/deeper/vireta-twice &&
    cd /src/again/and/deeper/vireta-twice && git checkout -q \$(git -C /src/vireta rev-parse HEAD) &&
    (umask 077 && TZ=Pacific/Auckland DEB_BUILD_OPTIONS=parallel=2 \
        sh scripts/build-deb.sh --host-arch $arch >/src/package-again.log 2>&1) ||
        { cat /src/package-again.log; exit 1; }
    for deb in /src/vireta/build-deb/*.*deb; do
        cmp \$deb build-deb/\${deb##*/} || exit 1
        echo \"built alike: \${deb##*/}\"
    done"

tests="every test"
[ -z "$quick" ] || tests="every test but the screen reader's"
phase "Debian $release on $arch: the package installed, $tests"
wait "$aroot_made" || { cat "$work/root-$arch.log"; exit 1; } >&2
aroot_made=""
run_in "$aroot" "$acache" "$(install_in ./build-deb/vireta_*_"$arch".deb) && dpkg-query -W vireta"
# Under emulation the longest suites take many times their usual time. The
# screen-reader test, Orca and its session being of ARCH as well, is
# required to run, but for a quick run. A quick run also types a tenth of
# the random key sequences: the window's rules they follow do not change
# with the processor, and every keypad entry's figures are checked one by one.
run_in "$aroot" "$acache" "uname -m && QTEST_FUNCTION_TIMEOUT=1800000 QT_QPA_PLATFORM=offscreen \
    VIRETA_SCREENREADER_REQUIRED=1 ${quick:+VIRETA_RANDOM_SEQUENCES=250} \
    ctest --test-dir build-deb/vireta-*/obj-$gnu_type --output-on-failure --no-tests=error -j2 --timeout 1800 \
        ${quick:+-E '^screenreader\$'}"
# The package's own test of the installed program: its window, and the
# figures typed on it.
[ -n "$quick" ] || run_in "$aroot" "$acache" "python3 debian/tests/window"
echo "Debian $release on $arch passed in $(($(date +%s) - start)) s."
