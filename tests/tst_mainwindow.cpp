// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QAction>
#include <QGridLayout>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// Drives a real, shown main window through its buttons and compares what it displays. Qt Test
// calls init() and cleanup() around each test function and, for the table-driven ones, around each
// row, so no row inherits an entry, mode or unit from the one before. The tables spell user input
// as space-separated actions that the driver performs; the other tests inspect widgets, window
// flags and states directly.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with its table by the _data suffix, so the two names must change
    // together.
    void workedExamples_data();
    void workedExamples();
    void entryRules_data();
    void entryRules();
    void captions_data();
    void captions();

    void keypadLayout_data();
    void keypadLayout();
    void blankCellsAreInert();
    void fixedSize();
    void offersNoMaximise();
    void keepsItsSizeInEveryState_data();
    void keepsItsSizeInEveryState();
    void texts();
    void physicalKeyboardEntersNothing();
    void onlyHelpHasAShortcut();
    void onlyTwoObjectNames();
    void announcesConstructionOnce();

private:
    void addSequenceColumns();
    void checkDisplay();

    // A QPointer turns null when the window is deleted, so no stale address stays here between two
    // tests.
    QPointer<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
};

// Runs once, ahead of the first init(), so every window in this class is built with the German
// default in place. A display formatted through the default locale would then show 6,99 and fail
// the rows that expect 6.99.
void TestMainWindow::initTestCase()
{
    // Decimals must not follow the user's locale: German writes 6,99.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestMainWindow::init()
{
    window = new MainWindow;
    // The window has to be shown before the tests run: windowHandle(), which several of them use,
    // is null for a widget that has no native window yet.
    driver = showWithDriver(window);
    QVERIFY(driver);
}

void TestMainWindow::cleanup()
{
    // The driver goes first because it refers to widgets inside the window, such as its card,
    // which are destroyed with it.
    driver.reset();
    delete window;
}

// Both display tables share these columns. Each row streams its values in this order, and
// checkDisplay() fetches them by name, so a renamed column must change in both places.
void TestMainWindow::addSequenceColumns()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("inputCaption");
    QTest::addColumn<QString>("inputValue");
    QTest::addColumn<QString>("result1");
    QTest::addColumn<QString>("result2");
}

// QFETCH reads the current row of whichever test is running, which is why one helper can serve two
// tests. A failed check returns from this helper only, not from its caller, so callers should have
// nothing after the call that depends on success.
void TestMainWindow::checkDisplay()
{
    QFETCH(QString, actions);
    QFETCH(QString, inputCaption);
    QFETCH(QString, inputValue);
    QFETCH(QString, result1);
    QFETCH(QString, result2);

    // Passing the action string as the message shows which sequence could not be carried out,
    // before any display value is compared.
    QVERIFY2(driver->perform(actions), qPrintable(actions));
    QCOMPARE(driver->inputCaption(), inputCaption);
    QCOMPARE(driver->inputValue(), inputValue);
    QCOMPARE(driver->result1(), result1);
    QCOMPARE(driver->result2(), result2);
}

void TestMainWindow::workedExamples_data()
{
    addSequenceColumns();
    const QString mgDl = QStringLiteral("Enter eAG below (mg/dl)");
    const QString mmolL = QStringLiteral("Enter eAG below (mmol/L)");
    const QString percent = QStringLiteral("Enter HbA1c below (%)");
    const QString mmolMol = QStringLiteral("Enter HbA1c below (mmol/mol)");

    QTest::newRow("154 mg/dl typed") << "HbA1c 1 5 4" << mgDl << "154" << "0" << "0";
    QTest::newRow("154 mg/dl") << "HbA1c 1 5 4 =" << mgDl << "154" << "6.99" << "52.93";
    QTest::newRow("144 mg/dl") << "HbA1c 1 4 4 =" << mgDl << "144" << "6.64" << "49.13";
    // 8 mmol/L equals 144 mg/dl, yet the percentage is 6.65 here and 6.64 in the row above.
    // Deriving it from the mmol/mol value, with that conversion's own rounded coefficients, shifts
    // the last digit. Sending both units through one formula would break one of the two rows.
    QTest::newRow("8 mmol/L, percent from mmol/mol") << "HbA1c UK 8 =" << mmolL << "8" << "6.65" << "49.13";
    QTest::newRow("8.5 mmol/L") << "HbA1c UK 8 . 5 =" << mmolL << "8.5" << "6.96" << "52.55";
    // The third decimal is ignored, so the calculation uses 999.99.
    QTest::newRow("longest keypad entry") << "HbA1c 9 9 9 . 9 9 9 =" << mgDl << "999.99" << "36.47" << "375.12";
    QTest::newRow("7 percent") << "eAG 7 =" << percent << "7" << "154.20" << "8.57";
    // 28.7 × 9.75 − 46.7 is exactly 233.125 and rounds up to 233.13.
    QTest::newRow("9.75 percent, exact half rounds up") << "eAG 9 . 7 5 =" << percent << "9.75" << "233.13" << "12.95";
    // On paper this is 89.625, also a half, but 28.7 has no exact binary form and the computed
    // value lands just below, giving 89.62. The next row does the same with 147.025. Decimal
    // arithmetic or a rounding tolerance would change both.
    QTest::newRow("4.75 percent, just below half") << "eAG 4 . 7 5 =" << percent << "4.75" << "89.62" << "4.98";
    QTest::newRow("6.75 percent, just below half") << "eAG 6 . 7 5 =" << percent << "6.75" << "147.02" << "8.17";
    QTest::newRow("1 percent, negative eAG") << "eAG 1 =" << percent << "1" << "-18.00" << "-1.00";
    QTest::newRow("53 mmol/mol") << "eAG UK 5 3 =" << mmolMol << "53" << "154.21" << "8.57";
    QTest::newRow("= again recalculates") << "HbA1c 1 5 4 = =" << mgDl << "154" << "6.99" << "52.93";

    // The switch replaces the entry with its rounded conversion, 154 / 18 = 8.56, and the results
    // are computed again from that: 8.56 × 18 = 154.08 mg/dl, hence 7.00 rather than 6.99. The
    // next row switches back and keeps the 154.08.
    QTest::newRow("result recalculated after switch to UK") << "HbA1c 1 5 4 = UK" << mmolL << "8.56" << "7.00" << "52.96";
    QTest::newRow("mg/dl round trip drifts") << "HbA1c 1 5 4 = UK US" << mgDl << "154.08" << "7.00" << "52.96";
    QTest::newRow("8.5 mmol/L back to US") << "HbA1c UK 8 . 5 = US" << mgDl << "153.00" << "6.96" << "52.55";
    // Without a preceding =, a switch converts the entry, 10.93 × 7 − 23.5 = 53.01, but leaves the
    // results at 0.
    QTest::newRow("7 percent to UK, no result") << "eAG 7 UK" << mmolMol << "53.01" << "0" << "0";
    QTest::newRow("percent round trip") << "eAG 7 UK US" << percent << "7.00" << "0" << "0";
    QTest::newRow("53 mmol/mol back to US") << "eAG UK 5 3 = US" << percent << "7.00" << "154.20" << "8.57";
    QTest::newRow("switch with empty entry") << "HbA1c UK" << mmolL << "0" << "0" << "0";
    QTest::newRow("0. is not converted") << "HbA1c . UK" << mmolL << "0." << "0" << "0";
    // 2.25 / 18 is exactly 0.125, so half rounds up here too; in the next row 113.125 becomes
    // 113.13.
    QTest::newRow("2.25 mg/dl, exact half") << "HbA1c 2 . 2 5 UK" << mmolL << "0.13" << "0" << "0";
    QTest::newRow("12.5 percent, exact half") << "eAG 1 2 . 5 UK" << mmolMol << "113.13" << "0" << "0";
    // The three-digit limit applies to typing, not to conversion: 10.93 × 999 − 23.5 = 10895.57 is
    // shown in full. The further digit 1 is ignored, while backspace, in the next row, still
    // removes the last character.
    QTest::newRow("converted entry beyond keypad limits") << "eAG 9 9 9 UK 1" << mmolMol << "10895.57" << "0" << "0";
    QTest::newRow("backspace on converted entry") << "eAG 9 9 9 UK BS" << mmolMol << "10895.5" << "0" << "0";

    // Changing the mode keeps the digits without converting them and clears the results, so 154
    // mg/dl is then read as 154 percent. Clicking the mode that is already active clears the
    // results as well.
    QTest::newRow("mode change keeps entry") << "HbA1c 1 5 4 = eAG" << percent << "154" << "0" << "0";
    QTest::newRow("same entry read as HbA1c") << "HbA1c 1 5 4 = eAG =" << percent << "154" << "4373.10" << "242.95";
    QTest::newRow("active mode clicked again") << "HbA1c 1 5 4 = HbA1c" << mgDl << "154" << "0" << "0";

    // A unit switch that leaves a negative entry shows it without the old results.
    QTest::newRow("result lost to negative IFCC") << "eAG 1 = UK" << mmolMol << "-12.57" << "0" << "0";
    // An entry of −12.57 comes from 10.93 × 1 − 23.5. Once negative, it stays as it is: =, digits
    // and a switch back to US leave the number unchanged, although the caption still follows the
    // unit.
    QTest::newRow("negative entry ignores =") << "eAG 1 = UK =" << mmolMol << "-12.57" << "0" << "0";
    QTest::newRow("negative entry takes no digit") << "eAG 1 = UK 5" << mmolMol << "-12.57" << "0" << "0";
    QTest::newRow("negative entry is not converted back") << "eAG 1 = UK US" << percent << "-12.57" << "0" << "0";
    QTest::newRow("1 percent to UK, no result") << "eAG 1 UK" << mmolMol << "-12.57" << "0" << "0";
}

void TestMainWindow::workedExamples()
{
    checkDisplay();
}

// These sequences name no mode or unit, so they also depend on a new window starting with eAG
// entry in mg/dl.
void TestMainWindow::entryRules_data()
{
    addSequenceColumns();
    const QString mgDl = QStringLiteral("Enter eAG below (mg/dl)");

    QTest::newRow("digit replaces lone zero") << "0 0 7" << mgDl << "7" << "0" << "0";
    QTest::newRow("fourth digit ignored") << "1 2 3 4" << mgDl << "123" << "0" << "0";
    QTest::newRow("two decimals at most") << "1 2 3 . 4 5 6" << mgDl << "123.45" << "0" << "0";
    // The point is accepted after three digits, where another digit would be refused.
    QTest::newRow("point has no length rule") << "9 9 9 ." << mgDl << "999." << "0" << "0";
    QTest::newRow("point on empty entry") << "." << mgDl << "0." << "0" << "0";
    QTest::newRow("second point ignored") << ". . 5" << mgDl << "0.5" << "0" << "0";
    QTest::newRow("backspace on empty entry") << "BS" << mgDl << "0" << "0" << "0";
    QTest::newRow("backspace to empty") << "4 BS" << mgDl << "0" << "0" << "0";
    // An entry worth zero yields no result, and its text stays "0." instead of being tidied to
    // "0".
    QTest::newRow("zero point zero, = does nothing") << "0 . =" << mgDl << "0." << "0" << "0";
    QTest::newRow("= on empty entry") << "=" << mgDl << "0" << "0" << "0";
    // "12." is read as 12: (12 + 46.7) / 28.7 = 2.05 percent, and the negative −1.14 mmol/mol is
    // displayed, not suppressed.
    QTest::newRow("entry ending in point") << "1 2 . =" << mgDl << "12." << "2.05" << "-1.14";
    // After a result, a digit or point begins a new entry, whereas backspace edits the old one:
    // 154 becomes 15. In these cases the results return to 0.
    QTest::newRow("digit after result starts anew") << "1 5 4 = 7" << mgDl << "7" << "0" << "0";
    QTest::newRow("point after result starts anew") << "1 5 4 = ." << mgDl << "0." << "0" << "0";
    QTest::newRow("backspace after result shortens") << "1 5 4 = BS" << mgDl << "15" << "0" << "0";
    QTest::newRow("clear after result") << "1 5 4 = C" << mgDl << "0" << "0" << "0";
    QTest::newRow("new entry after result keeps length rule") << "9 9 9 = 1 2 3 4" << mgDl << "123" << "0" << "0";
}

void TestMainWindow::entryRules()
{
    checkDisplay();
}

void TestMainWindow::captions_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("inputCaption");
    QTest::addColumn<QString>("result1Caption");
    QTest::addColumn<QString>("result2Caption");

    QTest::newRow("HbA1c, US") << "HbA1c" << "Enter eAG below (mg/dl)" << "NGSP HbA1c (%)" << "IFCC HbA1c (mmol/mol)";
    QTest::newRow("HbA1c, UK") << "HbA1c UK" << "Enter eAG below (mmol/L)" << "NGSP HbA1c (%)" << "IFCC HbA1c (mmol/mol)";
    QTest::newRow("eAG, US") << "eAG" << "Enter HbA1c below (%)" << "Calculated eAG (mg/dl)" << "Calculated eAG (mmol/L)";
    QTest::newRow("eAG, UK") << "eAG UK" << "Enter HbA1c below (mmol/mol)" << "Calculated eAG (mg/dl)" << "Calculated eAG (mmol/L)";
    // No actions at all: the starting captions must equal those of the first row.
    QTest::newRow("at start") << "" << "Enter eAG below (mg/dl)" << "NGSP HbA1c (%)" << "IFCC HbA1c (mmol/mol)";
}

void TestMainWindow::captions()
{
    QFETCH(QString, actions);
    QFETCH(QString, inputCaption);
    QFETCH(QString, result1Caption);
    QFETCH(QString, result2Caption);

    QVERIFY(driver->perform(actions));
    QCOMPARE(driver->inputCaption(), inputCaption);
    QCOMPARE(driver->result1Caption(), result1Caption);
    QCOMPARE(driver->result2Caption(), result2Caption);
}

void TestMainWindow::keypadLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // The position in this array is the expected grid position. The null cells are the blanks that
    // blankCellsAreInert() checks, and they produce no row, which leaves 14 keys.
    const char *const keys[4][4] = {
        {"7", "8", "9", "C"},
        {"4", "5", "6", "\u232B"},
        {"1", "2", "3", "="},
        {"0", ".", nullptr, nullptr},
    };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (keys[row][column])
                QTest::addRow("%s", keys[row][column]) << QString::fromUtf8(keys[row][column]) << row << column;
        }
    }
}

void TestMainWindow::keypadLayout()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, column);

    QPushButton *key = driver->button(text);
    QVERIFY(key);
    QCOMPARE(key->size(), QSize(70, 54));
    QCOMPARE(key->font().pixelSize(), 16);
    QCOMPARE(key->font().weight(), QFont::Medium);
    // An unnamed findChild returns the first grid layout it meets in the window, so this relies on
    // that being the keypad's.
    const auto *grid = window->findChild<QGridLayout *>();
    QVERIFY(grid);
    // Starting from −1, which is no valid row or column, makes the comparisons fail if the key's
    // position is not filled in.
    int r = -1, c = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(key), &r, &c, &rowSpan, &columnSpan);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
}

void TestMainWindow::blankCellsAreInert()
{
    const auto *grid = window->findChild<QGridLayout *>();
    QVERIFY(grid);
    for (int column : {2, 3}) {
        QWidget *cell = grid->itemAtPosition(3, column)->widget();
        QVERIFY(cell);
        QVERIFY(!qobject_cast<QAbstractButton *>(cell));
        QCOMPARE(cell->size(), QSize(70, 54));
        QCOMPARE(cell->styleSheet(), QStringLiteral("background: transparent;"));
        // A click on a blank must not reach the entry, which still reads 0 in the new window.
        QTest::mouseClick(cell, Qt::LeftButton);
        QCOMPARE(driver->inputValue(), QStringLiteral("0"));
    }
}

void TestMainWindow::fixedSize()
{
    QCOMPARE(window->size(), QSize(445, 640));
    QCOMPARE(window->minimumSize(), QSize(445, 640));
    QCOMPARE(window->maximumSize(), QSize(445, 640));
    // With equal minimum and maximum sizes, Qt clamps the request back to 445 × 640.
    window->resize(800, 900);
    QCOMPARE(window->size(), QSize(445, 640));
}

void TestMainWindow::offersNoMaximise()
{
    // Qt offers every title-bar button unless the window names its own.
    const Qt::WindowFlags flags = window->windowHandle()->flags();
    // This hint switches off Qt's default title-bar set, so the buttons to keep have to be
    // requested one by one, as the loop below checks.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    for (Qt::WindowType kept : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowCloseButtonHint})
        QVERIFY2(flags.testFlag(kept), QByteArray::number(kept, 16));
}

void TestMainWindow::keepsItsSizeInEveryState_data()
{
    QTest::addColumn<Qt::WindowStates>("state");
    QTest::addColumn<bool>("setByDesktop");
    const struct {
        const char *name;
        Qt::WindowStates state;
    } states[] = {
        {"maximised", Qt::WindowMaximized},
        {"full screen", Qt::WindowFullScreen},
        {"maximised and full screen", Qt::WindowMaximized | Qt::WindowFullScreen},
    };
    // Each state is tried by both routes, six rows in all, because a state requested by the
    // application and one imposed by the desktop arrive differently.
    for (const auto &row : states) {
        QTest::addRow("%s, asked by Qt's own title bar", row.name) << row.state << false;
        QTest::addRow("%s, set by the desktop", row.name) << row.state << true;
    }
}

void TestMainWindow::keepsItsSizeInEveryState()
{
    QFETCH(Qt::WindowStates, state);
    QFETCH(bool, setByDesktop);
    QWidget *central = window->centralWidget();
    // Positions are recorded before the state changes, since a window back at its proper size
    // could still hold contents laid out for the larger one.
    const QRect centralBefore = central->geometry();
    const QRect cardBefore = driver->card->geometry();
    QWindow *handle = window->windowHandle();
    if (setByDesktop) {
        // A compositor's configure event, KWin's Fullscreen for one: the
        // new state, with the screen's size.
        QWindowSystemInterface::handleWindowStateChanged<QWindowSystemInterface::SynchronousDelivery>(handle, state);
        // Sent after the state, as a desktop would do it, so the window is really given the
        // screen's size and has to recover from it.
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            handle, handle->screen()->geometry());
    } else {
        // GNOME's title bar drawn by Qt, on a double-click or its maximise button.
        handle->setWindowStates(state);
    }
    // The platform's answer reaches the window.
    QWindowSystemInterface::flushWindowSystemEvents();
    // The return to normal may need further turns of the event loop, so this check retries until
    // its timeout; the contents are compared only after the size is right.
    QTRY_COMPARE(window->size(), QSize(445, 640));
    QCOMPARE(central->geometry(), centralBefore);
    QCOMPARE(driver->card->geometry(), cardBefore);
    const Qt::WindowStates stretching = Qt::WindowMaximized | Qt::WindowFullScreen;
    // The widget and its native window each keep a state, and both must drop the two stretching
    // bits. Other bits, such as active, are allowed. On failure the message prints the two states
    // combined, in hexadecimal.
    QTRY_VERIFY2(!(window->windowState() & stretching) && !(handle->windowStates() & stretching),
                 QByteArray::number(int(window->windowState() | handle->windowStates()), 16));
}

void TestMainWindow::texts()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Vireta"));
    QVERIFY(!window->windowIcon().isNull());
    QPushButton *help = window->findChild<QPushButton *>(QStringLiteral("helpButton"));
    QVERIFY(help);
    QCOMPARE(help->text(), QStringLiteral("?"));
    QCOMPARE(help->toolTip(), QStringLiteral("Help"));
    QCOMPARE(help->size(), QSize(32, 32));
    // Comparing the family pins the button to this font by name rather than to whatever default
    // the desktop supplies.
    QCOMPARE(help->font().family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(help->font().bold());

    QPushButton *eag = driver->button(QStringLiteral("Calculate eAG"));
    QPushButton *hba1c = driver->button(QStringLiteral("Calculate HbA1c"));
    QVERIFY(eag && hba1c);
    QVERIFY(!eag->isChecked());
    QVERIFY(hba1c->isChecked());
    QCOMPARE(hba1c->height(), 28);

    QCheckBox *uk = driver->checkBox(QStringLiteral("UK (IFCC)"));
    QCheckBox *dark = driver->checkBox(QStringLiteral("Dark Mode"));
    QVERIFY(uk && dark);
    QVERIFY(!uk->isChecked());
    QCOMPARE(dark->toolTip(), QStringLiteral("Toggle light/dark theme"));

    const auto labels = window->findChildren<QLabel *>();
    const bool hasCalculation = std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->text() == u"Calculation";
    });
    QVERIFY(hasCalculation);
    QCOMPARE(driver->cardLabel(1)->font().pixelSize(), 34);
    QVERIFY(driver->cardLabel(1)->font().bold());
    QCOMPARE(driver->cardLabel(3)->font().pixelSize(), 20);
    QCOMPARE(driver->cardLabel(5)->font().weight(), QFont::Medium);

    // With the bundled font the erase sign has a glyph, so no fallback text.
    QVERIFY(driver->button(QStringLiteral("\u232B")));
    QVERIFY(!driver->button(QStringLiteral("<-")));
}

void TestMainWindow::physicalKeyboardEntersNothing()
{
    for (Qt::Key key : {Qt::Key_1, Qt::Key_5, Qt::Key_Period, Qt::Key_Return, Qt::Key_Backspace}) {
        QTest::keyClick(window, key);
        // Keys go to a keypad button as well as to the window, because a focused button receives
        // them first. Space is not among them: Qt itself treats it as a click on a button.
        QTest::keyClick(driver->button(QStringLiteral("7")), key);
    }
    QCOMPARE(driver->inputValue(), QStringLiteral("0"));
}

void TestMainWindow::onlyHelpHasAShortcut()
{
    const auto buttons = window->findChildren<QAbstractButton *>();
    // Qt also derives a shortcut from an ampersand in a button's text, so a label with a mnemonic
    // would fail here.
    for (QAbstractButton *button : buttons)
        QVERIFY2(button->shortcut().isEmpty(), qPrintable(button->text()));

    QStringList withShortcut;
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (!action->shortcut().isEmpty())
            withShortcut << action->text();
    }
    // Comparing whole lists catches a second shortcut as well as a missing one.
    QCOMPARE(withShortcut, QStringList{QStringLiteral("Help...")});
    const QAction *help = window->menuBar()->actions().value(0);
    QVERIFY(help && help->menu());
    QCOMPARE(help->text(), QStringLiteral("Help"));
    // The expected key comes from Qt's standard help binding, so it follows the platform instead
    // of being fixed here.
    QCOMPARE(help->menu()->actions().value(0)->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

void TestMainWindow::onlyTwoObjectNames()
{
    // The whole list must match, so giving any further listed object a name fails this test until
    // the list is updated.
    QCOMPARE(driver->objectNames(), (QStringList{QStringLiteral("displayCard"), QStringLiteral("helpButton")}));
}

namespace {
// A message handler is a plain function that cannot capture anything, so its counter and the
// handler it replaces live at namespace scope.
int constructedMessages = 0;
QtMessageHandler previousHandler = nullptr;

void countMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message == u"MainWindow constructed")
        ++constructedMessages;
    // Every message is passed on, so the test log loses nothing while counting is active.
    previousHandler(type, context, message);
}
} // namespace

void TestMainWindow::announcesConstructionOnce()
{
    constructedMessages = 0;
    // The window made by init() already exists, so its own message came too early to be counted.
    previousHandler = qInstallMessageHandler(countMessages);
    {
        // A second window, destroyed at the end of this block, while messages are still being
        // counted.
        MainWindow another;
    }
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the counting handler installed for later tests.
    qInstallMessageHandler(previousHandler);
    QCOMPARE(constructedMessages, 1);
}

VIRETA_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
