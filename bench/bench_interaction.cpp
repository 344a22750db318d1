// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// Time of the window's answers on the offscreen platform: a key press with
// its display update, "=" with its results, and one theme toggle with the
// re-styling of the whole window. Each measured block ends only after every
// posted event (style change, layout, paint) has been handled.

#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "theme.h"
#include "windowdriver.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// Counts the paint events that reach the widgets it watches.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

// Handles what the last click left to do: re-polishing, layout and painting
// are posted events, and handling them can post more.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// What a measured run of clicks did: the clicks made, and the paint events
// that reached the watched widget meanwhile.
struct Clicks {
    int made = 0;
    int paints = 0;
};

// The measured block: clicks first and second in turn, each settled before
// the next, while counting the paints that reach watched.
Clicks benchmarkClicks(QWidget *first, QWidget *second, QWidget *watched)
{
    PaintCounter counter;
    watched->installEventFilter(&counter);
    Clicks clicks;
    QBENCHMARK {
        QTest::mouseClick(clicks.made % 2 == 0 ? first : second, Qt::LeftButton);
        settle();
        ++clicks.made;
    }
    watched->removeEventFilter(&counter);
    clicks.paints = counter.paints;
    return clicks;
}

} // namespace

class BenchInteraction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyPress();
    void equals();
    void themeToggle();

private:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
};

void BenchInteraction::initTestCase()
{
    window = std::make_unique<MainWindow>();
    driver = showWithDriver(window.get());
    QVERIFY(driver);
    QVERIFY(driver->card);
    settle();
}

void BenchInteraction::keyPress()
{
    QPushButton *seven = driver->button(QStringLiteral("7"));
    QPushButton *backspace = driver->backspaceKey();
    QVERIFY(seven && backspace);
    QVERIFY(driver->perform(QStringLiteral("C")));
    settle();

    // Seven and backspace alternate so that every press changes the display.
    const Clicks presses = benchmarkClicks(seven, backspace, driver->cardLabel(1));

    QCOMPARE(driver->inputValue(), presses.made % 2 == 0 ? QStringLiteral("0") : QStringLiteral("7"));
    // Each press repainted the entry.
    QCOMPARE(presses.paints, presses.made);
}

void BenchInteraction::equals()
{
    QPushButton *equalsKey = driver->button(QStringLiteral("="));
    QPushButton *seven = driver->button(QStringLiteral("7"));
    QVERIFY(equalsKey && seven);
    QVERIFY(driver->perform(QStringLiteral("C 1 5 4 =")));
    settle();
    QCOMPARE(driver->result1(), QStringLiteral("6.99"));
    QVERIFY(driver->perform(QStringLiteral("7")));
    settle();
    QCOMPARE(driver->result1(), QStringLiteral("0"));

    // "=" alternates with a digit, which starts a new entry and clears the
    // results, so that every "=" computes and shows them again.
    const Clicks presses = benchmarkClicks(equalsKey, seven, driver->cardLabel(3));

    // 7 mg/dl is (7 + 46.7) / 28.7 = 1.87 % NGSP.
    QCOMPARE(driver->result1(), presses.made % 2 == 0 ? QStringLiteral("0") : QStringLiteral("1.87"));
    QCOMPARE(presses.paints, presses.made);
}

void BenchInteraction::themeToggle()
{
    QCheckBox *dark = driver->checkBox(QStringLiteral("Dark Mode"));
    QVERIFY(dark);
    const bool startedDark = dark->isChecked();

    const Clicks toggles = benchmarkClicks(dark, dark, driver->card);

    const bool nowDark = startedDark != (toggles.made % 2 == 1);
    QCOMPARE(dark->isChecked(), nowDark);
    QCOMPARE(Theme::isDark(), nowDark);
    QCOMPARE(Theme::openSettings()->value(QStringLiteral("darkMode")).toBool(), nowDark);
    QVERIFY(driver->card->styleSheet().contains(nowDark ? QStringLiteral("#2C2C2E") : QStringLiteral("#9A9A9A")));
    // Every toggle repainted the display card (once for the application
    // sheet and palette, once for the window's own sheets, or both at once).
    QVERIFY2(toggles.paints >= toggles.made, qPrintable(QString::number(toggles.paints)));
}

// The toggle writes the preference: the test main keeps it away from the user's own.
VIRETA_GUI_TEST_MAIN(BenchInteraction)

#include "bench_interaction.moc"
