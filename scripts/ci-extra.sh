#!/bin/sh
# CI, after the main test run: the whole test suite once more under the
# address, undefined-behaviour and leak sanitizers, where any report fails the
# run, then the formula and window tests built for a target with fused
# multiply-add, where every figure must stay the same.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
# The sanitizer runtimes normally come with the compiler.
sh scripts/install-missing.sh libasan8 libubsan1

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

# Elsewhere fused multiply-add is part of the base instruction set, and the
# compiler may contract without being asked.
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

echo "Sanitizer and FMA builds passed in $(($(date +%s) - start)) s."
