// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// HbA1c and glucose conversions with the 2008 ADAG formulas. Every function
// evaluates its formula one rounded operation at a time, so results are
// reproducible to the last bit.
namespace Calculator {

enum Unit : int {
    US = 0, // NGSP percent, mg/dl
    UK = 1, // IFCC mmol/mol, mmol/L
};

double mgDlToMmolL(double mgDl);
double mmolLToMgDl(double mmolL);
double percentToMmolMol(double percent);
double mmolMolToPercent(double mmolMol);

// HbA1c in the unit's scale to eAG in the unit's glucose unit.
double eAGFromHbA1c(double hbA1c, Unit unit);
// eAG in the unit's glucose unit to HbA1c in the unit's scale.
double hbA1cFromEAG(double eAG, Unit unit);

// A result in both unit conventions, as the window shows it: mg/dl and
// mmol/L, or NGSP percent and IFCC mmol/mol. The figure in the other unit
// derives from the one calculated in the entry's unit.
struct Figures {
    double us;
    double uk;
};
Figures eAGFigures(double hbA1c, Unit unit);
Figures hbA1cFigures(double eAG, Unit unit);

} // namespace Calculator
