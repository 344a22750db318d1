#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Every test built with the address, undefined-behaviour and leak
# sanitizers, in build-asan/.
#   sh ci/sanitizers.sh
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
# The sanitizer runtimes normally come with the compiler.
# shellcheck disable=SC2086
sh scripts/install-missing.sh $build_packages libasan8 libubsan1

start=$(date +%s)
# No leak suppressions: the suite runs clean, so any leak, ours or the
# toolkit's, is worth a look.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 $sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
cmake --build build-asan -j2
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
QT_QPA_PLATFORM=offscreen \
    ctest --test-dir build-asan --output-on-failure -j2 --timeout 600
echo "Sanitizer build passed in $(($(date +%s) - start)) s."
