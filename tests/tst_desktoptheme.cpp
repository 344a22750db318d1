// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpdialog.h"
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QImage>
#include <QPalette>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>
#include <qpa/qwindowsysteminterface.h>

using namespace Qt::StringLiterals;

namespace {

// What a top-level widget shows: each widget's font and palette, by class
// and object name, and the pixels of the whole.
struct Look
{
    QStringList widgets;
    QImage pixels;
};

QString describe(const QWidget *widget)
{
    QStringList colours;
    const QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colourRole = QPalette::ColorRole(role);
        if (colourRole != QPalette::NoRole)
            colours << palette.color(QPalette::Active, colourRole).name(QColor::HexArgb);
    }
    return u"%1 %2 \"%3\": font %4, palette %5"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                                                     widget->objectName(), widget->property("text").toString(),
                                                     widget->font().toString(), colours.join(u' '));
}

Look lookOf(QWidget *top)
{
    Look look;
    look.widgets << describe(top);
    for (const QWidget *widget : top->findChildren<QWidget *>())
        look.widgets << describe(widget);
    look.pixels = top->grab().toImage();
    return look;
}

// As a desktop does when the user picks another font: the platform theme
// has a new one and reports a change, which Qt hands on to the whole
// application.
void raiseDesktopThemeChange(int fontSize)
{
    qputenv("VIRETA_TEST_DESKTOP_FONT_SIZE", QByteArray::number(fontSize));
    QWindowSystemInterface::handleThemeChange();
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// GNOME's and Plasma's platform themes bring the desktop's fonts (10 or 11 pt)
// to programs that follow the desktop, at start-up and at every change of
// theme; the window is drawn to the pixel and keeps its own look.
class TestDesktopTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsItsLookThroughADesktopThemeChange_data();
    void keepsItsLookThroughADesktopThemeChange();
};

// The tests' own desktop theme is in force (QT_QPA_PLATFORMTHEME), so a
// program that followed it would show its 10 pt font and its colours.
void TestDesktopTheme::initTestCase()
{
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    QVERIFY(theme);
    const QFont *desktopFont = theme->font(QPlatformTheme::PushButtonFont);
    QVERIFY2(desktopFont && desktopFont->pointSize() > 0, "the desktop theme of the tests is not loaded");
}

void TestDesktopTheme::keepsItsLookThroughADesktopThemeChange_data()
{
    QTest::addColumn<int>("darkModeClicks");

    QTest::newRow("light") << 0;
    QTest::newRow("toggled to dark") << 1;
    QTest::newRow("toggled to dark and back to light") << 2;
}

void TestDesktopTheme::keepsItsLookThroughADesktopThemeChange()
{
    QFETCH(int, darkModeClicks);

    MainWindow window;
    const auto driver = showWithDriver(&window);
    QVERIFY(driver);
    QCheckBox *darkMode = driver->checkBox(u"Dark Mode"_s);
    QVERIFY(darkMode);
    // The theme is the application's: start every row from the light one.
    if (darkMode->isChecked())
        QTest::mouseClick(darkMode, Qt::LeftButton);
    for (int click = 0; click < darkModeClicks; ++click)
        QTest::mouseClick(darkMode, Qt::LeftButton);
    QCOMPARE(darkMode->isChecked(), darkModeClicks % 2 == 1);
    QVERIFY(driver->perform(u"eAG 7 ="_s));

    HelpDialog help(&window);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));

    // From the start every font is the program's own, sized in pixels, not
    // the desktop's 10 pt.
    for (QWidget *top : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&help)}) {
        for (const QWidget *widget : top->findChildren<QWidget *>())
            QVERIFY2(widget->font().pixelSize() > 0, qPrintable(describe(widget)));
    }

    const Look windowBefore = lookOf(&window);
    const Look helpBefore = lookOf(&help);
    raiseDesktopThemeChange(11 + darkModeClicks);
    const Look windowAfter = lookOf(&window);
    const Look helpAfter = lookOf(&help);

    QCOMPARE(windowAfter.widgets, windowBefore.widgets);
    QCOMPARE(helpAfter.widgets, helpBefore.widgets);
    QVERIFY2(windowAfter.pixels == windowBefore.pixels, "the main window's pixels changed");
    QVERIFY2(helpAfter.pixels == helpBefore.pixels, "the help dialog's pixels changed");
}

VIRETA_GUI_TEST_MAIN(TestDesktopTheme)
#include "tst_desktoptheme.moc"
