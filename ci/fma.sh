#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# The formula and window tests built where multiply-add can be fused, in
# build-fma/. Needs an x86-64 processor with FMA.
#   sh ci/fma.sh
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
# shellcheck disable=SC2086
sh scripts/install-missing.sh $build_packages binutils file

start=$(date +%s)
case "$(uname -m)" in
    x86_64 | i?86) fma="-mfma" ;;
    *) fma="" ;;
esac
if [ -n "$fma" ] && ! grep -qw fma /proc/cpuinfo; then
    echo "This processor has no fused multiply-add, so code built for it cannot run here." >&2
    exit 1
fi
cmake -S . -B build-fma -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$fma"
cmake --build build-fma -j2 --target tst_calculator tst_mainwindow tst_randomkeys
QT_QPA_PLATFORM=offscreen \
    ctest --test-dir build-fma --output-on-failure -j2 -R '^(tst_calculator|tst_mainwindow|tst_randomkeys)$'
# Allowed to fuse, the compiler still must not, told -ffp-contract=off.
sh ci/fused-scan.sh objdump build-fma
echo "Fused multiply-add build passed in $(($(date +%s) - start)) s."
