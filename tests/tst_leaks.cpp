// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// Opening the help dialog and switching the theme, over and over in one
// process, must leave nothing behind: the window's object tree, the
// application's own children and the set of widgets keep their size. The
// sanitizer build runs the same test and reports any memory left unreachable.
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QDialog>
#include <QPointer>

namespace {

constexpr int rounds = 200;

// The class name of every object under root, sorted: equal lists mean no
// object was added, lost or swapped for another kind.
QStringList objectTree(const QObject *root)
{
    QStringList names;
    const auto objects = root->findChildren<QObject *>();
    for (const QObject *object : objects)
        names << QString::fromLatin1(object->metaObject()->className());
    names.sort();
    return names;
}

struct Census {
    QStringList window;
    QStringList application;
    qsizetype widgets = 0;
    qsizetype topLevels = 0;

    bool operator==(const Census &other) const
    {
        return window == other.window && application == other.application && widgets == other.widgets
               && topLevels == other.topLevels;
    }
};

Census census(const QObject *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {objectTree(window), objectTree(qApp), QApplication::allWidgets().size(),
            QApplication::topLevelWidgets().size()};
}

} // namespace

namespace QTest {
template<>
char *toString(const Census &census)
{
    return toString(QStringLiteral("%1 objects in the window, %2 under the application, %3 widgets, %4 top-level")
                        .arg(census.window.size())
                        .arg(census.application.size())
                        .arg(census.widgets)
                        .arg(census.topLevels));
}
} // namespace QTest

class TestLeaks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpOpenedAndClosedRepeatedly();
    void themeToggledRepeatedly();
    void cleanupTestCase();

private:
    QString openAndCloseHelp(bool withDone);

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
    Census atStart;
};

void TestLeaks::initTestCase()
{
    window = std::make_unique<MainWindow>();
    driver = showWithDriver(window.get());
    QVERIFY(driver);
    QVERIFY(driver->button(QStringLiteral("?")));
    QVERIFY(driver->checkBox(QStringLiteral("Dark Mode")));
    // One round of each first, so that whatever the toolkit sets up once on
    // first use does not count as growth.
    QCOMPARE(openAndCloseHelp(true), QString());
    QCOMPARE(openAndCloseHelp(false), QString());
    QTest::mouseClick(driver->checkBox(QStringLiteral("Dark Mode")), Qt::LeftButton);
    QTest::mouseClick(driver->checkBox(QStringLiteral("Dark Mode")), Qt::LeftButton);
    atStart = census(window.get());
}

// Clicks "?" and, once the modal dialog runs, closes it as the user would:
// with its "Done" button or with Escape. Returns what went wrong, if anything.
QString TestLeaks::openAndCloseHelp(bool withDone)
{
    bool wasHelp = false;
    QPointer<QDialog> seen;
    const ModalRun run = actWhileModal(
        [this] { QTest::mouseClick(driver->button(QStringLiteral("?")), Qt::LeftButton); },
        [&](QDialog *dialog) {
            if (!dialog || !dialog->inherits("HelpDialog"))
                return;
            wasHelp = true;
            seen = dialog;
            if (withDone) {
                const auto buttons = dialog->findChildren<QPushButton *>();
                for (QPushButton *button : buttons) {
                    if (button->text() == u"Done")
                        QTest::mouseClick(button, Qt::LeftButton);
                }
            } else {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
            }
        });
    if (!run.opened)
        return QStringLiteral("the help dialog never opened");
    if (!run.over)
        return QStringLiteral("the help dialog did not open and close in time");
    if (!wasHelp)
        return QStringLiteral("a modal window other than the help dialog opened");
    if (!run.closedByAct)
        return withDone ? QStringLiteral("Done did not close the help dialog")
                        : QStringLiteral("Escape did not close the help dialog");
    // Each opening builds its own dialog, which must be gone once it closes.
    if (!seen.isNull())
        return QStringLiteral("the closed help dialog still exists");
    return {};
}

void TestLeaks::helpOpenedAndClosedRepeatedly()
{
    for (int round = 0; round < rounds; ++round) {
        const QString problem = openAndCloseHelp(round % 2 == 0);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("opening %1: %2").arg(round + 1).arg(problem)));
    }
    QCOMPARE(census(window.get()), atStart);
}

void TestLeaks::themeToggledRepeatedly()
{
    QCheckBox *box = driver->checkBox(QStringLiteral("Dark Mode"));
    const bool startedDark = box->isChecked();
    for (int round = 0; round < rounds; ++round) {
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY2(box->isChecked() == (round % 2 == 0 ? !startedDark : startedDark),
                 qPrintable(QStringLiteral("toggle %1").arg(round + 1)));
    }
    QCOMPARE(census(window.get()), atStart);
}

void TestLeaks::cleanupTestCase()
{
    driver.reset();
    window.reset();
}

VIRETA_GUI_TEST_MAIN(TestLeaks)
#include "tst_leaks.moc"
