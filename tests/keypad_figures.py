#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
"""The figures the window shows for every entry the keypad allows.

Each entry from 0.01 to 999.99, in both modes and both unit conventions, is
converted here with the ADAG formulas in double precision, one rounded
operation at a time in the order the program must follow, and the two result
rows are written as the window shows them:

    MODE UNITS ENTRY: FIRST SECOND

The doubles are worked out with integers alone: every operation is done
exactly and rounded once to the nearest double, ties to even, as IEEE 754
orders. No floating-point unit takes part, so the file is the same whatever
machine makes it (x87, which may round a result twice, included) and owes
nothing to the arithmetic of the program it checks.

Usage: keypad_figures.py [OUTPUT]   (standard output without one)
"""

import sys

MANTISSA_BITS = 53

# A double is held as a pair (m, e), the exact value m * 2**e, m an integer.


def nearest(numerator, denominator, exponent=0):
    """The double nearest to numerator / denominator * 2**exponent, for a
    positive denominator. Every value here is far from the limits of the
    exponent, so neither overflow nor subnormals arise."""
    if numerator == 0:
        return 0, 0
    magnitude = abs(numerator)
    # The quotient lies in [2**(top - 1), 2**top); scaled by 2**-shift it
    # has MANTISSA_BITS bits before the point.
    top = magnitude.bit_length() - denominator.bit_length()
    if magnitude << max(-top, 0) >= denominator << max(top, 0):
        top += 1
    shift = top - MANTISSA_BITS
    if shift >= 0:
        unit = denominator << shift
        quotient, remainder = divmod(magnitude, unit)
    else:
        unit = denominator
        quotient, remainder = divmod(magnitude << -shift, unit)
    if 2 * remainder > unit or (2 * remainder == unit and quotient & 1):
        quotient += 1
    return (quotient if numerator > 0 else -quotient), shift + exponent


def rounded(mantissa, exponent):
    """The double nearest to mantissa * 2**exponent: nearest() for an
    integer, with shifts in place of a division."""
    magnitude = abs(mantissa)
    extra = magnitude.bit_length() - MANTISSA_BITS
    if extra <= 0:
        return mantissa, exponent
    quotient = magnitude >> extra
    remainder = magnitude & ((1 << extra) - 1)
    half = 1 << (extra - 1)
    if remainder > half or (remainder == half and quotient & 1):
        quotient += 1
    return (quotient if mantissa > 0 else -quotient), exponent + extra


def literal(text):
    """The double nearest to a decimal literal such as 28.7."""
    whole, _, decimals = text.partition(".")
    return nearest(int(whole + decimals), 10 ** len(decimals))


SLOPE = literal("28.7")        # eAG mg/dl per NGSP percent
INTERCEPT = literal("46.7")    # mg/dl
MG_DL_PER_MMOL_L = literal("18")
IFCC_PER_NGSP = literal("10.93")
IFCC_OFFSET = literal("23.5")
NGSP_PER_IFCC = literal("0.09148")
NGSP_OFFSET = literal("2.152")


def mul(a, b):
    return rounded(a[0] * b[0], a[1] + b[1])


def add(a, b):
    low = min(a[1], b[1])
    return rounded((a[0] << (a[1] - low)) + (b[0] << (b[1] - low)), low)


def sub(a, b):
    return add(a, (-b[0], b[1]))


def div(a, b):
    numerator, denominator = (a[0], b[0]) if b[0] > 0 else (-a[0], -b[0])
    return nearest(numerator, denominator, a[1] - b[1])


def mg_dl_to_mmol_l(mg_dl):
    return div(mg_dl, MG_DL_PER_MMOL_L)


def mmol_l_to_mg_dl(mmol_l):
    return mul(MG_DL_PER_MMOL_L, mmol_l)


def percent_to_mmol_mol(percent):
    return sub(mul(IFCC_PER_NGSP, percent), IFCC_OFFSET)


def mmol_mol_to_percent(mmol_mol):
    return add(mul(NGSP_PER_IFCC, mmol_mol), NGSP_OFFSET)


def eag_figures(hba1c, uk):
    """mg/dl and mmol/L for an HbA1c in the unit's scale; the figure in the
    other unit is worked out from the one in the entry's unit."""
    percent = mmol_mol_to_percent(hba1c) if uk else hba1c
    mg_dl = sub(mul(SLOPE, percent), INTERCEPT)
    if uk:
        mmol_l = mg_dl_to_mmol_l(mg_dl)
        return mmol_l_to_mg_dl(mmol_l), mmol_l
    return mg_dl, mg_dl_to_mmol_l(mg_dl)


def hba1c_figures(eag, uk):
    """NGSP percent and IFCC mmol/mol for an eAG in the unit's glucose unit:
    the sum is formed first, then divided."""
    mg_dl = mmol_l_to_mg_dl(eag) if uk else eag
    percent = div(add(INTERCEPT, mg_dl), SLOPE)
    if uk:
        mmol_mol = percent_to_mmol_mol(percent)
        return mmol_mol_to_percent(mmol_mol), mmol_mol
    return percent, percent_to_mmol_mol(percent)


def shown(value):
    """Fixed-point with two decimals: the exact value rounded to the nearest
    hundredth, an exact half away from zero, as the window shows it."""
    mantissa, exponent = value
    hundredths = abs(mantissa) * 100
    if exponent >= 0:
        whole = hundredths << exponent
    else:
        whole, part = divmod(hundredths, 1 << -exponent)
        if 2 * part >= 1 << -exponent:
            whole += 1
    sign = "-" if mantissa < 0 else ""
    return f"{sign}{whole // 100}.{whole % 100:02d}"


def lines():
    for mode in ("eAG", "HbA1c"):
        figures = eag_figures if mode == "eAG" else hba1c_figures
        for units in ("US", "UK"):
            uk = units == "UK"
            for cents in range(1, 100000):
                entry = f"{cents // 100}.{cents % 100:02d}"
                first, second = figures(nearest(cents, 100), uk)
                yield f"{mode} {units} {entry}: {shown(first)} {shown(second)}\n"


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    out = open(sys.argv[1], "w", encoding="ascii") if len(sys.argv) == 2 else sys.stdout
    with out:
        out.writelines(lines())


if __name__ == "__main__":
    main()
