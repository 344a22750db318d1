// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// Thousands of random key, mode and unit sequences on the real window, each
// step checked against a model of the calculator's rules written here from
// scratch: only the pure formulas are shared with the program. Parsing and
// formatting use the standard library, not the toolkit the window uses.
//
// VIRETA_RANDOM_SEED picks the run (default below) and VIRETA_RANDOM_SEQUENCES
// its length; a failure prints both and the steps that led to it.
#include "calculator.h"
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr quint64 defaultSeed = 20240611;
constexpr int defaultSequences = 2500;
constexpr int longestSequence = 40;

enum Action { Digit0, Digit9 = Digit0 + 9, Point, Backspace, Clear, Equals, ModeEAG, ModeHbA1c, Units };

// Relative frequencies of the actions in two profiles: typing, where digits
// dominate so entries meet the length rules and unit switches pile up
// conversions, and editing, where backspace dominates so converted and
// negative entries get taken apart key by key.
using Weights = std::array<int, Units + 1>;
constexpr Weights typing = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, // digits 0 to 9
    8,                            // point
    12,                           // backspace
    3,                            // C
    14,                           // =
    6,                            // Calculate eAG
    5,                            // Calculate HbA1c
    15,                           // UK (IFCC)
};
constexpr Weights editing = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // digits 0 to 9
    6,                            // point
    30,                           // backspace
    1,                            // C
    10,                           // =
    6,                            // Calculate eAG
    3,                            // Calculate HbA1c
    15,                           // UK (IFCC)
};

// The entry's value as the rules read it: "12." is 12, "-12.57" is negative,
// and a text that is no number at all ("-", "-.") counts as 0.
double parsed(const std::string &text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end ? value : 0.0;
}

// How many values fell exactly halfway between two hundredths, where
// rounding to even would differ; counted to show the run met such values.
int exactHalves = 0;

// Two decimals, the exact binary value rounded half away from zero, "-" for
// any negative value.
std::string fixed2(double value)
{
    // A double has at most 1074 fraction digits, so this expansion is exact.
    std::array<char, 1500> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::fixed, 1100);
    const std::string exact(buffer.data(), result.ptr);
    const std::size_t point = exact.find('.');
    std::string kept = exact.substr(0, point + 3);
    if (exact.find_first_not_of('0', point + 4) == std::string::npos && exact[point + 3] == '5')
        ++exactHalves;
    if (exact[point + 3] >= '5') {
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '.')
                continue;
            if (kept[i] != '9') {
                ++kept[i];
                break;
            }
            kept[i] = '0';
        }
        if (i < 0)
            kept.insert(0, "1");
    }
    return (value < 0 ? "-" : "") + kept;
}

struct Model {
    std::string entry;
    bool eAGMode = false; // the window opens calculating HbA1c from an eAG
    bool uk = false;
    bool resultShown = false;
    bool fromSwitch = false; // the entry was written by a unit switch and not emptied since
    std::string result1 = "0";
    std::string result2 = "0";

    void emptyEntry()
    {
        entry.clear();
        fromSwitch = false;
    }

    void calculate()
    {
        const double v = parsed(entry);
        if (entry.empty() || v <= 0)
            return;
        double first = 0;
        double second = 0;
        if (eAGMode && !uk) {
            first = Calculator::eAGFromHbA1c(v, Calculator::US);
            second = Calculator::mgDlToMmolL(first);
        } else if (eAGMode) {
            second = Calculator::eAGFromHbA1c(v, Calculator::UK);
            first = Calculator::mmolLToMgDl(second);
        } else if (!uk) {
            first = Calculator::hbA1cFromEAG(v, Calculator::US);
            second = Calculator::percentToMmolMol(first);
        } else {
            second = Calculator::hbA1cFromEAG(v, Calculator::UK);
            first = Calculator::mmolMolToPercent(second);
        }
        result1 = fixed2(first);
        result2 = fixed2(second);
        resultShown = true;
    }

    void press(Action action)
    {
        switch (action) {
        case Point:
            if (resultShown) {
                emptyEntry();
                resultShown = false;
            }
            if (entry.empty())
                entry = "0.";
            else if (entry.find('.') == std::string::npos)
                entry += '.';
            break;
        case Backspace:
            if (!entry.empty())
                entry.pop_back();
            if (entry.empty())
                emptyEntry();
            resultShown = false;
            break;
        case Clear:
            emptyEntry();
            resultShown = false;
            break;
        case Equals:
            calculate();
            break;
        case ModeEAG:
        case ModeHbA1c:
            eAGMode = action == ModeEAG;
            resultShown = false;
            break;
        case Units:
            switchUnits();
            break;
        default:
            digit(char('0' + (action - Digit0)));
        }
        if (!resultShown)
            result1 = result2 = "0";
    }

    void digit(char key)
    {
        if (resultShown) {
            emptyEntry();
            resultShown = false;
        }
        const std::size_t point = entry.find('.');
        if (point != std::string::npos ? entry.size() - point - 1 >= 2 : entry.size() >= 3)
            return;
        if (entry == "0")
            entry = std::string(1, key);
        else
            entry += key;
    }

    void switchUnits()
    {
        const bool toUK = !uk;
        const double v = parsed(entry);
        if (entry.empty() || v <= 0) {
            uk = toUK;
            resultShown = false;
            return;
        }
        double converted = 0;
        if (eAGMode)
            converted = toUK ? Calculator::percentToMmolMol(v) : Calculator::mmolMolToPercent(v);
        else
            converted = toUK ? Calculator::mgDlToMmolL(v) : Calculator::mmolLToMgDl(v);
        entry = fixed2(converted);
        fromSwitch = true;
        uk = toUK;
        // A result stays on display, recalculated, only while the converted
        // entry is still positive.
        if (resultShown && parsed(entry) > 0)
            calculate();
        else
            resultShown = false;
    }

    std::string inputCaption() const
    {
        if (eAGMode)
            return uk ? "Enter HbA1c below (mmol/mol)" : "Enter HbA1c below (%)";
        return uk ? "Enter eAG below (mmol/L)" : "Enter eAG below (mg/dl)";
    }
    std::string result1Caption() const { return eAGMode ? "Calculated eAG (mg/dl)" : "NGSP HbA1c (%)"; }
    std::string result2Caption() const { return eAGMode ? "Calculated eAG (mmol/L)" : "IFCC HbA1c (mmol/mol)"; }
};

// The four ways the window works, each with formulas of its own: the mode
// by the units, as the model stands after a step.
int way(const Model &model)
{
    return int(model.eAGMode) * 2 + int(model.uk);
}
const char *const wayNames[] = {"HbA1c from mg/dl", "HbA1c from mmol/L", "eAG from %", "eAG from mmol/mol"};

// How far the run got into the corners of the rules; each must be reached.
struct Coverage {
    // Results shown by "=", and entries converted by a switch of units into
    // the units of the way, counted for each way.
    std::array<int, 4> resultsShown{};
    std::array<int, 4> conversions{};
    int ignoredDigits = 0;
    int recalculatedAfterSwitch = 0;
    int resultLostToSwitch = 0;
    int negativeEntries = 0;
    int entriesBeyondKeypad = 0;
    int minusLeftByBackspace = 0;
};

} // namespace

class TestRandomKeys : public QObject
{
    Q_OBJECT

private slots:
    void randomSequencesFollowTheRules();
};

void TestRandomKeys::randomSequencesFollowTheRules()
{
    bool ok = false;
    quint64 seed = qEnvironmentVariable("VIRETA_RANDOM_SEED").toULongLong(&ok);
    if (!ok)
        seed = defaultSeed;
    int sequences = qEnvironmentVariableIntValue("VIRETA_RANDOM_SEQUENCES", &ok);
    if (!ok || sequences <= 0)
        sequences = defaultSequences;
    qInfo("VIRETA_RANDOM_SEED=%llu VIRETA_RANDOM_SEQUENCES=%d", seed, sequences);

    MainWindow window;
    const auto driver = showWithDriver(&window);
    QVERIFY(driver);
    std::array<QAbstractButton *, Units + 1> targets{};
    for (int d = 0; d <= 9; ++d)
        targets[Digit0 + d] = driver->button(QString::number(d));
    targets[Point] = driver->button(QStringLiteral("."));
    targets[Backspace] = driver->backspaceKey();
    targets[Clear] = driver->button(QStringLiteral("C"));
    targets[Equals] = driver->button(QStringLiteral("="));
    targets[ModeEAG] = driver->button(QStringLiteral("Calculate eAG"));
    targets[ModeHbA1c] = driver->button(QStringLiteral("Calculate HbA1c"));
    targets[Units] = driver->checkBox(QStringLiteral("UK (IFCC)"));
    for (QAbstractButton *target : targets)
        QVERIFY(target);
    const std::array<QLabel *, 6> labels = {driver->cardLabel(0), driver->cardLabel(1), driver->cardLabel(2),
                                            driver->cardLabel(3), driver->cardLabel(4), driver->cardLabel(5)};
    for (QLabel *label : labels)
        QVERIFY(label);

    const QRegularExpression anyEntry(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
    const QRegularExpression keypadEntry(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.[0-9]{0,2})?$"));
    const QRegularExpression convertedEntry(QStringLiteral("^-?[0-9]+\\.[0-9]{2}$"));
    const QRegularExpression leadingZero(QStringLiteral("^0[0-9]"));

    Model model;
    Coverage coverage;
    long long steps = 0;
    for (int sequence = 0; sequence < sequences; ++sequence) {
        // Every sequence starts, by the user's own clicks (checked like any
        // other step), from the state a fresh window opens in, so the steps
        // printed on a failure replay it on a fresh window.
        std::mt19937_64 random(seed * 1000003u + quint64(sequence));
        std::vector<Action> actions;
        actions.push_back(Clear);
        actions.push_back(ModeHbA1c);
        if (model.uk)
            actions.push_back(Units);
        const Weights &weights = random() % 4 == 0 ? editing : typing;
        int totalWeight = 0;
        for (int weight : weights)
            totalWeight += weight;
        const int length = 1 + int(random() % longestSequence);
        for (int i = 0; i < length; ++i) {
            // Now and then a whole number in quarters, typed key by key:
            // divided by 18 such values often land exactly halfway.
            if (&weights == &typing && random() % 25 == 0) {
                actions.push_back(Clear);
                for (const char key : std::to_string(random() % 1000) + (random() % 2 ? ".25" : ".75"))
                    actions.push_back(key == '.' ? Point : Action(Digit0 + (key - '0')));
                continue;
            }
            int pick = int(random() % quint64(totalWeight));
            int action = 0;
            while (pick >= weights[action])
                pick -= weights[action++];
            actions.push_back(Action(action));
        }

        QStringList done;
        for (const Action action : actions) {
            const bool ukBefore = model.uk;
            const bool shownBefore = model.resultShown;
            const std::string entryBefore = model.entry;
            QTest::mouseClick(targets[action], Qt::LeftButton);
            model.press(action);
            ++steps;

            if (action == Units)
                done << (ukBefore ? QStringLiteral("US") : QStringLiteral("UK"));
            else if (action == Backspace)
                done << QStringLiteral("BS");
            else
                done << targets[action]->text().section(u' ', -1);

            const QString shownEntry = labels[1]->text();
            const QString result1 = labels[3]->text();
            const QString result2 = labels[5]->text();
            // Built only for a failure: the seed, the steps and both states.
            const auto where = [&] {
                return QStringLiteral("seed %1, sequence %2, steps from a fresh window: %3\n"
                                      "   shown: %4 | %5 | %6 | %7 | %8 | %9\n")
                           .arg(seed)
                           .arg(sequence)
                           .arg(done.join(u' '), labels[0]->text(), shownEntry, labels[2]->text(), result1,
                                labels[4]->text(), result2)
                       + QStringLiteral("   rules: %1 | %2 | %3 | %4 | %5 | %6")
                             .arg(QString::fromStdString(model.inputCaption()),
                                  QString::fromStdString(model.entry.empty() ? "0" : model.entry),
                                  QString::fromStdString(model.result1Caption()), QString::fromStdString(model.result1),
                                  QString::fromStdString(model.result2Caption()), QString::fromStdString(model.result2));
            };
#define CHECK_STEP(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            QFAIL(qPrintable(QStringLiteral("%1 does not hold after %2").arg(QStringLiteral(#condition), where()))); \
    } while (false)

            // The entry's grammar, read off the display.
            CHECK_STEP(!shownEntry.isEmpty() && anyEntry.match(shownEntry).hasMatch());
            CHECK_STEP(!leadingZero.match(shownEntry).hasMatch());
            if (!model.fromSwitch)
                CHECK_STEP(keypadEntry.match(shownEntry).hasMatch());
            if (action == Units && model.entry != entryBefore)
                CHECK_STEP(convertedEntry.match(shownEntry).hasMatch());

            // No result on display means both results read "0"; a result on
            // display follows from the entry on display, through the
            // direction and units on display.
            if (!model.resultShown) {
                CHECK_STEP(result1 == u"0" && result2 == u"0");
            } else {
                Model check;
                check.entry = shownEntry.toStdString();
                check.eAGMode = targets[ModeEAG]->isChecked();
                check.uk = targets[Units]->isChecked();
                check.calculate();
                CHECK_STEP(check.resultShown);
                CHECK_STEP(result1.toStdString() == check.result1 && result2.toStdString() == check.result2);
            }

            // Everything on display is what the rules give for these steps.
            CHECK_STEP(shownEntry.toStdString() == (model.entry.empty() ? "0" : model.entry));
            CHECK_STEP(result1.toStdString() == model.result1 && result2.toStdString() == model.result2);
            CHECK_STEP(targets[ModeEAG]->isChecked() == model.eAGMode);
            CHECK_STEP(targets[ModeHbA1c]->isChecked() == !model.eAGMode);
            CHECK_STEP(targets[Units]->isChecked() == model.uk);
            CHECK_STEP(labels[0]->text().toStdString() == model.inputCaption());
            CHECK_STEP(labels[2]->text().toStdString() == model.result1Caption());
            CHECK_STEP(labels[4]->text().toStdString() == model.result2Caption());
#undef CHECK_STEP

            coverage.resultsShown[way(model)] += action == Equals && model.resultShown;
            coverage.ignoredDigits += action <= Digit9 && model.entry == entryBefore && !shownBefore && entryBefore != "0";
            coverage.conversions[way(model)] += action == Units && model.fromSwitch && model.entry != entryBefore;
            coverage.recalculatedAfterSwitch += action == Units && shownBefore && model.resultShown;
            coverage.resultLostToSwitch += action == Units && shownBefore && !model.resultShown
                                           && model.entry != entryBefore;
            coverage.negativeEntries += model.entry.size() > 1 && model.entry[0] == '-';
            coverage.entriesBeyondKeypad += model.entry.find('.') > 3 && model.entry.find('.') != std::string::npos;
            coverage.minusLeftByBackspace += model.entry == "-";
        }
    }

    qInfo("%lld steps; %d results, %d ignored digits, %d conversions, %d recalculated and %d lost after a switch, "
          "%d steps on a negative entry, %d beyond the keypad's limits, %d on a lone minus, %d exact halves",
          steps, std::accumulate(coverage.resultsShown.begin(), coverage.resultsShown.end(), 0),
          coverage.ignoredDigits, std::accumulate(coverage.conversions.begin(), coverage.conversions.end(), 0),
          coverage.recalculatedAfterSwitch, coverage.resultLostToSwitch, coverage.negativeEntries,
          coverage.entriesBeyondKeypad, coverage.minusLeftByBackspace, exactHalves);
    // A run that never reached these corners would prove little about them.
    if (sequences >= defaultSequences) {
        // Each way's formulas, and each direction of a switch, were used.
        for (int w = 0; w < 4; ++w) {
            QVERIFY2(coverage.resultsShown[w] > 0, qPrintable(QStringLiteral("no result shown: %1").arg(wayNames[w])));
            QVERIFY2(coverage.conversions[w] > 0, qPrintable(QStringLiteral("no entry converted: %1").arg(wayNames[w])));
        }
        QVERIFY(coverage.ignoredDigits > 0);
        QVERIFY(coverage.recalculatedAfterSwitch > 0);
        QVERIFY(coverage.resultLostToSwitch > 0);
        QVERIFY(coverage.negativeEntries > 0);
        QVERIFY(coverage.entriesBeyondKeypad > 0);
        QVERIFY(coverage.minusLeftByBackspace > 0);
        QVERIFY(exactHalves > 0);
    }
}

VIRETA_GUI_TEST_MAIN(TestRandomKeys)
#include "tst_randomkeys.moc"
