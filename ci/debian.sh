#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: Vireta built, checked and installed as Debian does it, on one Debian
# release (trixie unless named; unstable is the upload target):
#   - the source package of the checked-out commit (scripts/source-package.sh);
#   - built by sbuild in a clean chroot made by mmdebstrap, with no network,
#     its test suite run by dh_auto_test; sbuild's own checks of what it
#     built: lintian of that release on the .changes (pedantic and
#     informational tags shown: no error or warning), and the autopkgtests
#     (debian/tests) in a fresh copy of the chroot;
#   - blhc on the build log: every compiler and linker call hardened;
#   - the font built in declared by Static-Built-Using;
# then, in a fresh minimal root of the release with a clone of the commit
# (ci/release-root.sh), made while sbuild runs:
#   - the README's package command, run with another build path, time
#     zone, umask and job count: the same .deb files as sbuild's, byte for
#     byte, or diffoscope shows where they differ;
#   - the package built at each version a distribution may give it
#     (ci/versions.sh), the window under desktop platform themes and with
#     the system's font (ci/themes.sh), the licences (ci/licences.sh);
#   - the packages published in a signed apt repository, installed and
#     upgraded from it (ci/apt-repository.sh --quick).
#   sh ci/debian.sh [RELEASE] [--once]
# --once stops after the build and its own checks, for the releases checked
# on demand. The packages, logs and .changes are left in build-deb/RELEASE/.
# Runs as root: sbuild's unshare mode needs subordinate ids for root, which
# it adds to /etc/subuid and /etc/subgid when missing.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
usage="usage: $0 [RELEASE] [--once]"
release=trixie
once=""
for arg; do
    case "$arg" in
        --once) once=1 ;;
        -*) echo "unknown option $arg; $usage" >&2; exit 2 ;;
        *) release=$arg ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "$0 makes chroots and builds in them: run it as root" >&2; exit 1; }
sh scripts/install-missing.sh sbuild mmdebstrap uidmap autopkgtest blhc git dpkg-dev xz-utils util-linux
for ids in /etc/subuid /etc/subgid; do
    grep -q '^root:' "$ids" 2>/dev/null || echo 'root:100000:65536' >>"$ids"
done
. ci/release-root.sh

start=$(date +%s)
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
# release_cleanup (ci/release-root.sh) waits for the root made in the
# background and removes $work with everything in it.
work=$(mktemp -d /var/tmp/vireta-debian-XXXXXX)
trap release_cleanup EXIT
out=$PWD/build-deb/$release
rm -rf "$out"
mkdir -p "$out"

if [ -z "$once" ]; then
    # The root for the checks after the build, made meanwhile: mmdebstrap
    # waits mostly on downloads and unpacking, sbuild on the compiler.
    cache=/var/cache/vireta-ci/$release
    root=$work/root
    mkdir -p "$cache/apt"
    make_root --cache="$cache/apt" --variant=minbase "$release" "$root" ccache &
    aroot_made=$!
fi

phase "the source package of $(git rev-parse --short HEAD)"
# From a clean clone, so that a work tree with changes builds its commit.
git clone -q -c advice.detachedHead=false "$PWD" "$work/src"
git -C "$work/src" checkout -q "$(git rev-parse HEAD)"
(cd "$work/src" && sh scripts/source-package.sh)
dsc=$(ls "$work"/src/build-deb/*.dsc)
# The .changes names the release the changelog targets, whichever release's
# chroot builds it.
distribution=$(dpkg-parsechangelog -l debian/changelog -S Distribution)

phase "a clean Debian $release chroot"
make_root --cache="/var/cache/vireta-ci/$release-buildd" --variant=buildd "$release" "$work/$release.tar"

phase "sbuild for $release: the test suite, lintian and the autopkgtests"
cat >"$work/sbuild.conf" <<END
\$build_path = "/build/vireta";
\$dpkg_buildpackage_user_options = ["-j2"];
\$run_lintian = 1;
\$lintian_opts = ['--pedantic', '-I', '-E', '--display-info', '--fail-on', 'error,warning'];
\$run_piuparts = 0;
# The autopkgtests in a fresh copy of the build chroot, by autopkgtest's
# unshare runner, as root of a user namespace: no sudo. The chroot comes
# without package lists. (Its downloads are not kept: a cache shared by two
# runs at once is locked by one, and the other's tests fail.)
\$run_autopkgtest = 1;
\$autopkgtest_root_args = '';
\$autopkgtest_opts = ['--setup-commands', 'apt-get update -q', '--', 'unshare', '--release', '%r', '--arch', '%a',
    '--tarball', '$work/$release.tar'];
1;
END
log=$out/sbuild.log
SBUILD_CONFIG=$work/sbuild.conf sbuild --chroot-mode=unshare --chroot="$work/$release.tar" \
    -d "$distribution" --source --build-dir="$out" --nolog "$dsc" >"$log" 2>&1 \
    || { sed -n '/^| Summary /,$p' "$log" >&2; tail -n 60 "$log" >&2; fail "sbuild of $dsc for $release failed"; }
sed -n '/^| Summary /,$p' "$log"
grep -E '^ *[0-9]+% tests passed' "$log" || fail "no test summary in the build log"
# sbuild's verdict: "pass", or "info" when informational tags alone are shown.
grep -Eq '^Lintian: (pass|info)$' "$log" \
    || { sed -n '/^| Lintian /,/^+---/p' "$log" >&2; fail "lintian reports errors or warnings"; }
sed -n '/^| Lintian /,/^+---/p' "$log"
# sbuild reports the autopkgtests in its summary, but still calls the build
# successful when they fail.
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary$/,/^$/p' "$log" | grep -E '^[^ ]+ +(PASS|FAIL|SKIP|FLAKY)' \
    || { sed -n '/^autopkgtest$/,/^| Cleanup /p' "$log" | tail -n 60 >&2; fail "no autopkgtest summary in the build log"; }
grep -Eq '^Autopkgtest: pass$' "$log" \
    || { sed -n '/^autopkgtest$/,/^| Cleanup /p' "$log" | tail -n 80 >&2; fail "the autopkgtests did not all pass"; }

phase "blhc on the build log"
blhc --all --debian --line-numbers "$log" || fail "blhc: a compiler or linker call lacks a hardening flag"
echo "blhc: every compiler and linker call hardened"

set -- "$out"/*.deb
[ -f "$1" ] || fail "sbuild made no .deb"
# The font built into the program is declared, so that a fix to it reaches
# the program when the archive rebuilds what declares it.
built_using=$(dpkg-deb -f "$out"/vireta_*.deb Static-Built-Using)
echo "Static-Built-Using: $built_using"
echo "$built_using" | grep -Eq '^fonts-dejavu \(= [^)]+\)$' \
    || fail "the package does not declare the font built into it (Static-Built-Using)"
for deb; do echo "$(sha256sum <"$deb" | cut -d' ' -f1)  $deb"; done
[ -z "$once" ] || { echo "Debian $release build passed in $(($(date +%s) - start)) s."; exit 0; }

phase "a fresh Debian $release root with the commit"
wait "$aroot_made" || fail "could not make the Debian $release root"
aroot_made=""
git clone -q -c advice.detachedHead=false "$PWD" "$root/src/vireta"
git -C "$root/src/vireta" checkout -q "$(git rev-parse HEAD)"

phase "the README's package command: another path, time zone, umask and job count"
# Without its tests, which sbuild ran.
in_root "apt-get update -q >/dev/null && umask 077 && TZ=Pacific/Auckland DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS='nocheck parallel=1' \
    sh scripts/build-deb.sh >/src/build-deb.log 2>&1" || { tail -n 40 "$root/src/build-deb.log"; fail "scripts/build-deb.sh failed"; }
differ=""
for deb; do
    again=$root/src/vireta/build-deb/${deb##*/}
    if cmp -s "$deb" "$again"; then
        echo "identical: ${deb##*/}"
    else
        # Where they differ, as diffoscope unpacks and compares them.
        sh scripts/install-missing.sh diffoscope-minimal
        diffoscope --text - --max-text-report-size 200000 "$deb" "$again" || true
        differ="$differ ${deb##*/}"
    fi
done
[ -z "$differ" ] || fail "the two builds differ:$differ"
echo "reproducible: sbuild and the README's package command gave the same packages"

for check in ci/versions.sh ci/themes.sh ci/licences.sh; do
    phase "Debian $release: $check"
    in_root "sh $check"
done

phase "the packages in a signed apt repository: install, and upgrade to a snapshot"
# The snapshot's build from the version table, as a later upload.
sh ci/apt-repository.sh --quick "$out" "$root/src/vireta/build-deb/versions/2.1~git20261216.abc1234-1"

echo "Debian $release passed in $(($(date +%s) - start)) s."
