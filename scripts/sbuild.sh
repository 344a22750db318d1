#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and checks Vireta's Debian packages, the one way the release and CI
# build them: the source package of a commit, built by sbuild in a clean
# chroot, which runs the tests (under emulation for another architecture),
# lintian, and for this machine's architecture the autopkgtests and
# piuparts, each required to pass; then blhc on the build log.
#
#   sh scripts/sbuild.sh SUITE COMMIT OUT [--host ARCH] [SBUILD_OPTION...]
#
# SUITE is the Debian release built for (bookworm, trixie...), OUT the
# folder for the source package, the packages, the .changes and the log
# (sbuild-ARCH.log); further options go to sbuild (the release gives -d
# SUITE and its version suffix).
# Needs root: sbuild's unshare mode maps root's subordinate ids, added to
# /etc/subuid and /etc/subgid when missing, and a cross build registers an
# emulator with the kernel.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/roots.sh
usage="usage: sh scripts/sbuild.sh SUITE COMMIT OUT [--host ARCH] [SBUILD_OPTION...]"
[ $# -ge 3 ] || fail "$usage"
suite=$1 commit=$2 out=$(realpath -m "$3")
shift 3
native=$(dpkg --print-architecture)
arch=$native
if [ "${1:-}" = --host ]; then
    arch=${2:?"$usage"}
    shift 2
fi
work_folder
sh scripts/install-missing.sh sbuild uidmap autopkgtest piuparts blhc dpkg-dev
for ids in /etc/subuid /etc/subgid; do
    grep -q '^root:' "$ids" 2>/dev/null || echo 'root:100000:65536' >>"$ids"
done
mkdir -p "$out"
log=$out/sbuild-$arch.log
start=$(date +%s)

# From a clean clone, so that a work tree with changes builds its commit.
git clone -q -c advice.detachedHead=false "$PWD" "$work/src"
git -C "$work/src" checkout -q "$(git rev-parse --verify "$commit^{commit}")"
(cd "$work/src" && sh scripts/source-package.sh) >"$work/source.log" 2>&1 \
    || { cat "$work/source.log" >&2; fail "no source package of $commit"; }
dsc=$(ls "$work"/src/build-deb/*.dsc)
# The .changes names the release the changelog targets (unstable, the
# upload's), whichever release's chroot builds it, unless told otherwise.
distribution=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -S Distribution)
cp "$dsc" "$work"/src/build-deb/*.tar.* "$out/"

# One chroot, for the build, the autopkgtests and piuparts, kept for a day
# and shared by the builds of every architecture: sbuild brings it up to
# date first, and the autopkgtests and piuparts fetch the package lists
# anew. The first build makes it while the others wait. apt-utils: sbuild's
# cross builds resolve with apt's solver, which it copies from this machine
# into a chroot that lacks one, where another release's libapt-pkg cannot
# run it.
chroot=/var/cache/vireta-ci/sbuild-$suite.tar.gz
mkdir -p /var/cache/vireta-ci
(
    flock 9
    if [ -z "$(find "$chroot" -mmin -1440 2>/dev/null)" ]; then
        rm -f "$chroot"
        make_root --cache="/var/cache/vireta-ci/$suite-buildd" --variant=buildd "$suite" "$work/chroot.tar.gz" apt-utils
        mv "$work/chroot.tar.gz" "$chroot"
    fi
) 9>"$chroot.lock"
echo "sbuild: a Debian $suite chroot in $(($(date +%s) - start)) s"

checks=1
if [ "$arch" != "$native" ]; then
    # The tests of a cross build run on their own architecture, under
    # Debian 13's qemu-user, a static build that any release's chroot can
    # use: registered with binfmt_misc's F flag, the kernel opens it now and
    # keeps it, so it runs programs of ARCH inside sbuild's chroot too. Qt
    # 6.8 starts a program with clone(CLONE_VM|CLONE_VFORK|CLONE_PIDFD),
    # which qemu-user before 8.0 refuses. The magic and mask are qemu's own,
    # which Debian ships for every processor but registers only for the
    # foreign ones: not i386 on amd64, whose kernel may refuse 32-bit
    # programs.
    cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null) || fail "Debian knows no architecture $arch"
    case "$cpu" in
        i?86) qemu=i386 ;;
        powerpc64le) qemu=ppc64le ;;
        *) qemu=$cpu ;;
    esac
    make_root --cache=/var/cache/vireta-ci/emulator --variant=extract trixie "$work/emulator" qemu-user
    magic=$work/emulator/usr/share/qemu/binfmt.d/qemu-$qemu.conf
    [ -e "$magic" ] || fail "Debian 13's qemu-user has no emulator of $cpu"
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
    # One registration a build, so that builds side by side keep theirs; one
    # left by a build that was killed, whose emulator is gone, is removed.
    for entry in "$binfmt"/vireta-*; do
        [ -e "$entry" ] || continue
        [ -e "$(sed -n 's/^interpreter //p' "$entry")" ] || echo -1 >"$entry"
    done
    emulator=vireta-$qemu-${work##*-}
    trap '[ ! -e "$binfmt/$emulator" ] || echo -1 >"$binfmt/$emulator"; remove_work' EXIT
    sed "s|^:qemu-$qemu:|:$emulator:|; s|:/usr/|:$work/emulator/usr/|" "$magic" >"$binfmt/register"
    echo "sbuild: $("$work/emulator/usr/bin/qemu-$qemu" --version | head -n 1), registered as $emulator"
    # The installed program's tests and piuparts would run wholly under
    # emulation; what they check does not change with the architecture.
    checks=0
fi

# Under emulation the longest suites take many times their usual time; the
# random key test types a tenth of its sequences there, as the rules it
# follows do not change with the processor.
emulated=""
[ "$checks" -eq 1 ] || emulated='$build_environment = { QTEST_FUNCTION_TIMEOUT => "1800000", VIRETA_RANDOM_SEQUENCES => "250" };'
# An older release's lintian warns of a Standards-Version newer than it knows.
suppress=""
[ "$suite" != bookworm ] || suppress="'--suppress-tags', 'newer-standards-version',"
cat >"$work/sbuild.conf" <<END
\$build_path = "/build/vireta";
\$dpkg_buildpackage_user_options = ["-j2"];
$emulated
\$run_lintian = 1;
\$lintian_require_success = 1;
\$lintian_opts = ['--pedantic', '-I', '-E', '--display-info', '--fail-on', 'error,warning', $suppress];
# The autopkgtests in a fresh copy of the chroot, by autopkgtest's unshare
# runner, as root of a user namespace: no sudo.
\$run_autopkgtest = $checks;
\$autopkgtest_require_success = 1;
\$autopkgtest_root_args = '';
\$autopkgtest_opts = ['--setup-commands', 'apt-get update -q', '--', 'unshare', '--release', '$suite', '--arch', '%a',
    '--tarball', '$chroot'];
# piuparts installs, removes and purges the packages in another copy; it
# runs here, as root, and calls chroot and mount, which sbuild's bare
# environment does not find. The folder in which apt-utils (in the chroot
# for the cross builds) has debconf read packages' templates stays after
# any purge, and is not the package's.
\$run_piuparts = $checks;
\$piuparts_require_success = 1;
\$piuparts_root_args = ['env', 'PATH=/usr/sbin:/usr/bin:/sbin:/bin'];
\$piuparts_opts = ['--no-eatmydata', '--ignore', '/var/cache/debconf/tmp.ci/', '--basetgz', '$chroot', '--distribution', '$suite', '--mirror', '$(debian_mirror) main'];
1;
END

# The cross profile, without nocheck: the tests are built, and run.
cross=""
[ "$arch" = "$native" ] || cross="--host=$arch --profiles=cross"
echo "sbuild: $(basename "$dsc") for $suite $arch${cross:+, cross-built}, its log in $log"
# shellcheck disable=SC2086
DEB_BUILD_OPTIONS=${cross:+crossbuildcanrunhostbinaries} SBUILD_CONFIG=$work/sbuild.conf \
    sbuild --chroot-mode=unshare --chroot="$chroot" -d "$distribution" $cross --build-dir="$out" --nolog "$@" "$dsc" \
    >"$log" 2>&1 || { sed -n '/^| Summary /,$p' "$log" >&2; tail -n 80 "$log" >&2; fail "sbuild for $suite $arch failed, as $log shows"; }
sed -n '/^| Summary /,$p' "$log" | grep -E '^(Build|Lintian|Autopkgtest|Piuparts|Status):'
grep -E '^ *[0-9]+% tests passed' "$log" || fail "the tests did not run: no test summary in $log"
blhc --all --debian --line-numbers "$log" || fail "blhc: a compiler or linker call lacks a hardening flag"
echo "blhc: every compiler and linker call hardened"
echo "sbuild: $suite $arch built and checked in $(($(date +%s) - start)) s"
