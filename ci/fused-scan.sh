#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails if any program or library built in the folders named holds a fused
# multiply-add: -ffp-contract=off keeps every product rounded before the
# addition, and a fused one would change the last bit of a figure. Counts the
# scalar, vector and negated forms of every Debian architecture that has them
# (i386's x87 unit has none).
#   sh ci/fused-scan.sh OBJDUMP FOLDER...
# OBJDUMP is the disassembler for the folders' architecture (objdump here,
# aarch64-linux-gnu-objdump for a cross build, ...).
set -eu
[ $# -ge 2 ] || { echo "usage: $0 OBJDUMP FOLDER..." >&2; exit 2; }
objdump=$1
shift
disassembly=$(mktemp)
fused_lines=$(mktemp)
trap 'rm -f "$disassembly" "$fused_lines"' EXIT
# x86's FMA, aarch64, riscv64 and ppc64el's scalar forms (vfmadd132sd,
# fmadd, fnmsub.d, ...); aarch64's vector ones (fmla, fmls); arm's VFP and
# s390x's vector ones (vfma.f64, wfmadb, vfnmsdb, ...); riscv64's vector ones
# (vfmacc, vfnmsac, ...); ppc64el's VSX ones (xsmaddadp, xvnmsubmdp, ...);
# s390x's scalar ones (madbr, msdb, maeb, ...).
fused_mnemonics='v?fn?m(add|sub)[a-z0-9]*|fn?ml[as]|[vw]fn?m[as]([dsx]b)?|vfn?m(acc|sac)|x[sv]n?m(add|sub)[a-z]*|m[as][de]br?'
files=0 instructions=0 fused=0
for file in $(find "$@" -type f | sort); do
    file -b "$file" | grep -q '^ELF' || continue
    "$objdump" -d --no-show-raw-insn "$file" >"$disassembly"
    files=$((files + 1))
    # One line a disassembled instruction.
    instructions=$((instructions + $(grep -Ec '^ *[0-9a-f]+:[[:space:]]' "$disassembly" || true)))
    if grep -E "[[:space:]]($fused_mnemonics)(\.[a-z0-9]+)*([[:space:]]|\$)" "$disassembly" >"$fused_lines"; then
        echo "$file: $(wc -l <"$fused_lines") fused multiply-add, as:"
        head -n 3 "$fused_lines"
        fused=$((fused + $(wc -l <"$fused_lines")))
    fi
done
echo "fused multiply-add: $fused in $instructions instructions of $files files built"
[ "$files" -gt 0 ] && [ "$instructions" -gt 0 ] || { echo "FAIL: nothing built in $*" >&2; exit 1; }
[ "$fused" -eq 0 ]
