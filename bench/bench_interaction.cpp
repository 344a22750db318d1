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
    PaintCounter counter;
    driver->cardLabel(1)->installEventFilter(&counter);
    int presses = 0;
    QBENCHMARK {
        QTest::mouseClick(presses % 2 == 0 ? seven : backspace, Qt::LeftButton);
        settle();
        ++presses;
    }
    driver->cardLabel(1)->removeEventFilter(&counter);

    QCOMPARE(driver->inputValue(), presses % 2 == 0 ? QStringLiteral("0") : QStringLiteral("7"));
    // Each press repainted the entry.
    QCOMPARE(counter.paints, presses);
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
    PaintCounter counter;
    driver->cardLabel(3)->installEventFilter(&counter);
    int presses = 0;
    QBENCHMARK {
        QTest::mouseClick(presses % 2 == 0 ? equalsKey : seven, Qt::LeftButton);
        settle();
        ++presses;
    }
    driver->cardLabel(3)->removeEventFilter(&counter);

    // 7 mg/dl is (7 + 46.7) / 28.7 = 1.87 % NGSP.
    QCOMPARE(driver->result1(), presses % 2 == 0 ? QStringLiteral("0") : QStringLiteral("1.87"));
    QCOMPARE(counter.paints, presses);
}

void BenchInteraction::themeToggle()
{
    QCheckBox *dark = driver->checkBox(QStringLiteral("Dark Mode"));
    QVERIFY(dark);
    const bool startedDark = dark->isChecked();

    int toggles = 0;
    PaintCounter counter;
    driver->card->installEventFilter(&counter);
    QBENCHMARK {
        QTest::mouseClick(dark, Qt::LeftButton);
        settle();
        ++toggles;
    }
    driver->card->removeEventFilter(&counter);

    const bool nowDark = startedDark != (toggles % 2 == 1);
    QCOMPARE(dark->isChecked(), nowDark);
    QCOMPARE(Theme::isDark(), nowDark);
    QCOMPARE(Theme::openSettings()->value(QStringLiteral("darkMode")).toBool(), nowDark);
    QVERIFY(driver->card->styleSheet().contains(nowDark ? QStringLiteral("#2C2C2E") : QStringLiteral("#9A9A9A")));
    // Every toggle repainted the display card (once for the application
    // sheet and palette, once for the window's own sheets, or both at once).
    QVERIFY2(counter.paints >= toggles, qPrintable(QString::number(counter.paints)));
}

// The toggle writes the preference: the test main keeps it away from the user's own.
VIRETA_GUI_TEST_MAIN(BenchInteraction)

#include "bench_interaction.moc"
