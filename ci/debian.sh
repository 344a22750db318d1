#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: Vireta built, checked and installed as Debian does it, on one Debian
# release (trixie unless named; unstable is the upload target):
#   - the source package of the checked-out commit (scripts/source-package.sh);
#   - built by sbuild in a clean chroot made by mmdebstrap, with no network,
#     its test suite run by dh_auto_test;
#   - lintian of that release on the .changes (source, binary and debug
#     symbols), pedantic and informational tags shown: no error or warning;
#   - blhc on the build log: every compiler and linker call hardened;
#   - the font built in declared by Static-Built-Using;
#   - built a second time, without its tests, with another build path, time
#     zone, locale, umask and job count: the same .deb files, byte for byte,
#     or diffoscope shows where they differ;
#   - the autopkgtests (ci/debian-autopkgtest.sh), and an install
#     and upgrade with apt from a local signed repository
#     (ci/debian-apt.sh), on the packages built.
#   sh ci/debian.sh [RELEASE] [--once]
# --once builds once and skips the second build and the installed checks, for
# the releases checked on demand. The packages, logs and .changes are left in
# build-deb/RELEASE/. Runs as root: sbuild's unshare mode needs subordinate
# ids for root, which it adds to /etc/subuid and /etc/subgid when missing.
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
sh scripts/install-missing.sh sbuild mmdebstrap uidmap blhc git dpkg-dev xz-utils
for ids in /etc/subuid /etc/subgid; do
    grep -q '^root:' "$ids" 2>/dev/null || echo 'root:100000:65536' >>"$ids"
done

start=$(date +%s)
phase() { echo "== $* ($(($(date +%s) - start)) s in)"; }
work=$(mktemp -d /var/tmp/vireta-debian-XXXXXX)
trap 'rm -rf "$work"' EXIT
out=build-deb/$release
rm -rf "$out"
mkdir -p "$out"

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
# The mirror's copy of unstable and testing can be past its Valid-Until date.
mmdebstrap --variant=buildd --mode=unshare --quiet --aptopt='Acquire::Check-Valid-Until "false"' \
    "$release" "$work/$release.tar" "$(debian_mirror)"

# sbuild DIR [OPTION...]: builds the source package into DIR, with lintian.
sbuild_into() {
    dir=$1
    shift
    mkdir -p "$dir"
    cat >"$work/sbuild.conf" <<'END'
$run_lintian = 1;
$lintian_opts = ['--pedantic', '-I', '-E', '--display-info', '--fail-on', 'error,warning'];
$run_piuparts = 0;
$run_autopkgtest = 0;
END
    for setting in "$@"; do echo "$setting" >>"$work/sbuild.conf"; done
    echo '1;' >>"$work/sbuild.conf"
    SBUILD_CONFIG=$work/sbuild.conf sbuild --chroot-mode=unshare --chroot="$work/$release.tar" \
        -d "$distribution" --source --build-dir="$dir" --nolog "$dsc" >"$dir/sbuild.log" 2>&1 \
        || { tail -n 60 "$dir/sbuild.log" >&2; fail "sbuild of $dsc for $release failed"; }
}

phase "sbuild for $release, with the test suite"
sbuild_into "$out" '$build_path = "/build/vireta";' '$dpkg_buildpackage_user_options = ["-j2"];'
log=$out/sbuild.log
sed -n '/^| Summary /,$p' "$log"
grep -E '^ *[0-9]+% tests passed' "$log" || fail "no test summary in the build log"
# sbuild's verdict: "pass", or "info" when informational tags alone are shown.
grep -Eq '^Lintian: (pass|info)$' "$log" \
    || { sed -n '/^| Lintian /,/^+---/p' "$log" >&2; fail "lintian reports errors or warnings"; }
sed -n '/^| Lintian /,/^+---/p' "$log"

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

phase "a second build, other path, time zone, locale, umask and job count"
# Without its tests, which the first build ran, nor lintian, which checked it.
(umask 077 && sbuild_into "$work/two" '$build_path = "/build/a/deeper/path/vireta-again";' \
    '$build_environment = { "TZ" => "Pacific/Auckland", "LC_ALL" => "C", "LANG" => "C", "DEB_BUILD_OPTIONS" => "nocheck" };' \
    '$dpkg_buildpackage_user_options = ["-j1"];' '$run_lintian = 0;')
differ=""
for deb; do
    if cmp -s "$deb" "$work/two/${deb##*/}"; then
        echo "identical: ${deb##*/}"
    else
        # Where they differ, as diffoscope unpacks and compares them.
        sh scripts/install-missing.sh diffoscope-minimal
        diffoscope --text - --max-text-report-size 200000 "$deb" "$work/two/${deb##*/}" || true
        differ="$differ ${deb##*/}"
    fi
done
[ -z "$differ" ] || fail "the two builds differ:$differ"
echo "reproducible: both builds gave the same packages"

phase "the autopkgtests of the packages built"
sh ci/debian-autopkgtest.sh "$out" "$release"
phase "apt install and upgrade from a local signed repository"
sh ci/debian-apt.sh "$out" "$release"

echo "Debian $release passed in $(($(date +%s) - start)) s."
