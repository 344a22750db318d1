// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calculator.h"

namespace Calculator {

double mgDlToMmolL(double mgDl)
{
    // A true division: a multiplication by 1/18 differs in the last bit.
    return mgDl / 18.0;
}

double mmolLToMgDl(double mmolL)
{
    return 18.0 * mmolL;
}

double percentToMmolMol(double percent)
{
    return (10.93 * percent) - 23.5;
}

double mmolMolToPercent(double mmolMol)
{
    return (0.09148 * mmolMol) + 2.152;
}

double eAGFromHbA1c(double hbA1c, Unit unit)
{
    const double percent = unit == UK ? mmolMolToPercent(hbA1c) : hbA1c;
    const double mgDl = (28.7 * percent) - 46.7;
    return unit == UK ? mgDlToMmolL(mgDl) : mgDl;
}

double hbA1cFromEAG(double eAG, Unit unit)
{
    const double mgDl = unit == UK ? mmolLToMgDl(eAG) : eAG;
    // Sum first, then divide: splitting the fraction changes the last bit.
    const double percent = (46.7 + mgDl) / 28.7;
    return unit == UK ? percentToMmolMol(percent) : percent;
}

} // namespace Calculator
