// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calculator.h"

// Where doubles are evaluated on the x87 unit (i386 without SSE2 math), a
// product is kept at 64 significant bits and rounded to a double only when
// stored, so a product followed by an addition is rounded twice, and a figure
// can end a hundredth away from every other architecture's; storing every
// result (-ffloat-store) still rounds twice. With the x87 precision control
// at double, each operation rounds once to 53 bits, as SSE2 does, on every
// processor the port supports. It is set once before main, for the process
// and the threads it starts later, which inherit it: set around each formula
// it would need barriers, as GCC may move arithmetic across the instruction
// that changes it. This object is linked wherever a formula is.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#include <fpu_control.h>

namespace {
const bool doublePrecision = [] {
    fpu_control_t word;
    _FPU_GETCW(word);
    word = (word & ~_FPU_EXTENDED) | _FPU_DOUBLE;
    _FPU_SETCW(word);
    return true;
}();
} // namespace
#endif

namespace {
// The formulas' coefficients, each a double. Where doubles are evaluated at
// long double precision, as on x87, C++ gives a literal in an expression the
// long double's value, whose extra bits no precision control takes off.
constexpr double mgDlPerMmolL = 18.0;
constexpr double ifccPerNgsp = 10.93;
constexpr double ifccOffset = 23.5;
constexpr double ngspPerIfcc = 0.09148;
constexpr double ngspOffset = 2.152;
constexpr double mgDlPerPercent = 28.7;
constexpr double mgDlOffset = 46.7;
} // namespace

namespace Calculator {

double mgDlToMmolL(double mgDl)
{
    // A true division: a multiplication by 1/18 differs in the last bit.
    return mgDl / mgDlPerMmolL;
}

double mmolLToMgDl(double mmolL)
{
    return mgDlPerMmolL * mmolL;
}

double percentToMmolMol(double percent)
{
    return (ifccPerNgsp * percent) - ifccOffset;
}

double mmolMolToPercent(double mmolMol)
{
    return (ngspPerIfcc * mmolMol) + ngspOffset;
}

double eAGFromHbA1c(double hbA1c, Unit unit)
{
    const double percent = unit == UK ? mmolMolToPercent(hbA1c) : hbA1c;
    const double mgDl = (mgDlPerPercent * percent) - mgDlOffset;
    return unit == UK ? mgDlToMmolL(mgDl) : mgDl;
}

double hbA1cFromEAG(double eAG, Unit unit)
{
    const double mgDl = unit == UK ? mmolLToMgDl(eAG) : eAG;
    // Sum first, then divide: splitting the fraction changes the last bit.
    const double percent = (mgDlOffset + mgDl) / mgDlPerPercent;
    return unit == UK ? percentToMmolMol(percent) : percent;
}

Figures eAGFigures(double hbA1c, Unit unit)
{
    const double eAG = eAGFromHbA1c(hbA1c, unit);
    return unit == UK ? Figures{mmolLToMgDl(eAG), eAG} : Figures{eAG, mgDlToMmolL(eAG)};
}

Figures hbA1cFigures(double eAG, Unit unit)
{
    const double hbA1c = hbA1cFromEAG(eAG, unit);
    return unit == UK ? Figures{mmolMolToPercent(hbA1c), hbA1c} : Figures{hbA1c, percentToMmolMol(hbA1c)};
}

} // namespace Calculator
