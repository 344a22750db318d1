// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calculator.h"
#include "mainwindow.h"

#include <QFile>
#include <QTest>

#include <cstring>

using Calculator::Unit;
using namespace Qt::StringLiterals;

// Every figure is the exact double: a fused multiply-add, a reciprocal in
// place of a division or a regrouped sum each changes the last bits.
class TestCalculator : public QObject
{
    Q_OBJECT

private slots:
    void exactResults_data();
    void exactResults();
    void combinedIsCompositionOfSteps();
    void scaleRoundTripDrifts();
    void unknownUnitActsAsUS();
    void everyKeypadEntryAsShown();
    void halfwayFigures_data();
    void halfwayFigures();
};

namespace {
enum Function { EAG, HbA1c, MgDlToMmolL, MmolLToMgDl, PercentToMmolMol, MmolMolToPercent };

double call(Function function, double value, Unit unit)
{
    switch (function) {
    case EAG: return Calculator::eAGFromHbA1c(value, unit);
    case HbA1c: return Calculator::hbA1cFromEAG(value, unit);
    case MgDlToMmolL: return Calculator::mgDlToMmolL(value);
    case MmolLToMgDl: return Calculator::mmolLToMgDl(value);
    case PercentToMmolMol: return Calculator::percentToMmolMol(value);
    case MmolMolToPercent: return Calculator::mmolMolToPercent(value);
    }
    return 0;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The two result rows the window shows for an entry typed on the keypad.
QString shownRows(bool eAGMode, const QString &entry, Unit unit)
{
    const double value = entry.toDouble();
    const Calculator::Figures figures =
        eAGMode ? Calculator::eAGFigures(value, unit) : Calculator::hbA1cFigures(value, unit);
    return MainWindow::formatResult(figures.us) + u' ' + MainWindow::formatResult(figures.uk);
}
} // namespace

void TestCalculator::exactResults_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("expected");

    QTest::newRow("eAG of 7 percent") << int(EAG) << 7.0 << int(Calculator::US) << 154.2;
    QTest::newRow("eAG of 4.75 percent, unfused") << int(EAG) << 4.75 << int(Calculator::US) << 89.62499999999999;
    QTest::newRow("eAG of 6.75 percent, unfused") << int(EAG) << 6.75 << int(Calculator::US) << 147.02499999999998;
    QTest::newRow("eAG of 1 percent is negative") << int(EAG) << 1.0 << int(Calculator::US) << -18.000000000000004;
    QTest::newRow("eAG of 53 mmol/mol") << int(EAG) << 53.0 << int(Calculator::UK) << 8.567368222222221;
    QTest::newRow("HbA1c of 154 mg/dl, sum before division") << int(HbA1c) << 154.0 << int(Calculator::US) << 6.993031358885017;
    QTest::newRow("HbA1c of 8.5 mmol/L") << int(HbA1c) << 8.5 << int(Calculator::UK) << 52.55299651567944;
    QTest::newRow("7 mg/dl, true division") << int(MgDlToMmolL) << 7.0 << int(Calculator::US) << 0.3888888888888889;
    QTest::newRow("8.56 mmol/L to mg/dl") << int(MmolLToMgDl) << 8.56 << int(Calculator::US) << 154.08;
    QTest::newRow("7 percent to mmol/mol, unfused") << int(PercentToMmolMol) << 7.0 << int(Calculator::US) << 53.00999999999999;
    QTest::newRow("53 mmol/mol to percent") << int(MmolMolToPercent) << 53.0 << int(Calculator::US) << 7.00044;
    QTest::newRow("53.01 mmol/mol to percent") << int(MmolMolToPercent) << 53.01 << int(Calculator::US) << 7.0013548000000005;
    QTest::newRow("75 mmol/mol to percent, unfused") << int(MmolMolToPercent) << 75.0 << int(Calculator::US) << 9.013000000000002;
    QTest::newRow("zero percent to mmol/mol") << int(PercentToMmolMol) << 0.0 << int(Calculator::US) << -23.5;
}

void TestCalculator::exactResults()
{
    QFETCH(int, function);
    QFETCH(double, value);
    QFETCH(int, unit);
    QFETCH(double, expected);

    const double result = call(Function(function), value, Unit(unit));
    QVERIFY2(sameBits(result, expected),
             qPrintable(QString::number(result, 'g', 17) + u" != "_s + QString::number(expected, 'g', 17)));
}

void TestCalculator::combinedIsCompositionOfSteps()
{
    const double composed = Calculator::mgDlToMmolL(
        Calculator::eAGFromHbA1c(Calculator::mmolMolToPercent(53), Calculator::US));
    QVERIFY(sameBits(Calculator::eAGFromHbA1c(53, Calculator::UK), composed));

    const double back = Calculator::percentToMmolMol(
        Calculator::hbA1cFromEAG(Calculator::mmolLToMgDl(8.5), Calculator::US));
    QVERIFY(sameBits(Calculator::hbA1cFromEAG(8.5, Calculator::UK), back));
}

void TestCalculator::scaleRoundTripDrifts()
{
    const double mmolMol = Calculator::percentToMmolMol(7);
    QVERIFY(sameBits(Calculator::mmolMolToPercent(mmolMol), 7.0013548));
    QVERIFY(!sameBits(Calculator::mmolMolToPercent(mmolMol), 7.0));
}

void TestCalculator::unknownUnitActsAsUS()
{
    const Unit other = Unit(2);
    QVERIFY(sameBits(Calculator::eAGFromHbA1c(7, other), Calculator::eAGFromHbA1c(7, Calculator::US)));
    QVERIFY(sameBits(Calculator::hbA1cFromEAG(154, other), Calculator::hbA1cFromEAG(154, Calculator::US)));
}

// Every entry the keypad allows (up to three digits, two decimals), in both
// modes and both units, with the rows as shown, against the figures that
// keypad_figures.py works out with integers alone. An x87 build that rounds
// a product twice before the following addition ends thousands of these a
// hundredth away.
void TestCalculator::everyKeypadEntryAsShown()
{
    QFile figures(QStringLiteral(KEYPAD_FIGURES));
    QVERIFY2(figures.open(QIODevice::ReadOnly | QIODevice::Text),
             qPrintable(figures.fileName() + u": "_s + figures.errorString()));
    QStringList differences;
    int differing = 0;
    int entries = 0;
    for (const bool eAGMode : {true, false}) {
        const QString modeName = eAGMode ? u"eAG"_s : u"HbA1c"_s;
        for (const Unit unit : {Calculator::US, Calculator::UK}) {
            const QString unitsName = unit == Calculator::UK ? u"UK"_s : u"US"_s;
            for (int cents = 1; cents <= 99999; ++cents, ++entries) {
                const QString entry = u"%1.%2"_s.arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
                const QString key = u"%1 %2 %3: "_s.arg(modeName, unitsName, entry);
                const QString line = QString::fromLatin1(figures.readLine()).trimmed();
                const QString expected = line.startsWith(key) ? line.mid(key.size()) : u"the line \"%1\""_s.arg(line);
                const QString shown = shownRows(eAGMode, entry, unit);
                if (shown == expected)
                    continue;
                if (++differing <= 10) {
                    differences << u"  entry %1, mode %2, units %3: expected %4, shown %5"_s.arg(
                        entry, modeName, unitsName, expected, shown);
                }
            }
        }
    }
    QVERIFY2(differing == 0,
             qPrintable(u"%1 of %2 entries differ; the first:\n"_s.arg(differing).arg(entries)
                        + differences.join(u'\n')));
    QVERIFY2(figures.atEnd(), "the figures file has more lines than the keypad has entries");
}

// Entries with a figure within a rounding of a halfway point between two
// hundredths, where a result rounded twice shows the other hundredth; each
// row names the figure that moves.
void TestCalculator::halfwayFigures_data()
{
    QTest::addColumn<bool>("eAGMode");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("rows");

    QTest::newRow("5.45 % gives 109.71 mg/dl") << true << int(Calculator::US) << u"5.45"_s << u"109.71 6.10"_s;
    QTest::newRow("6.25 % gives 132.68 mg/dl") << true << int(Calculator::US) << u"6.25"_s << u"132.68 7.37"_s;
    QTest::newRow("7.35 % gives 164.25 mg/dl") << true << int(Calculator::US) << u"7.35"_s << u"164.25 9.12"_s;
    QTest::newRow("168.55 mg/dl gives 58.47 mmol/mol")
        << false << int(Calculator::US) << u"168.55"_s << u"7.50 58.47"_s;
}

void TestCalculator::halfwayFigures()
{
    QFETCH(bool, eAGMode);
    QFETCH(int, unit);
    QFETCH(QString, entry);
    QFETCH(QString, rows);

    QCOMPARE(shownRows(eAGMode, entry, Unit(unit)), rows);
}

QTEST_APPLESS_MAIN(TestCalculator)
#include "tst_calculator.moc"
