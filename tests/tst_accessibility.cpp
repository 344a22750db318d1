// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accessibility.h"
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace Qt::StringLiterals;

namespace {

// What a screen reader announces for a widget: its name, then its
// description when it has one.
QString spoken(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        return QString();
    const QString name = iface->text(QAccessible::Name);
    const QString description = iface->text(QAccessible::Description);
    return description.isEmpty() ? name : name + u": "_s + description;
}

// What the program tells a screen reader to speak, in order: each message as
// it goes out, and, where messages are notifications that appear, the name
// of the accessible object at the moment it appears.
class SpeechRecorder : public QObject
{
public:
    QStringList messages;
    QStringList shownNames;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The window makes its announcer on its first message; listen from
        // the announcer's first event, before it has said anything.
        if (!listening) {
            if (auto *announcer = qobject_cast<Announcer *>(object)) {
                connect(announcer, &Announcer::announced, this, [this](const QString &message) { messages << message; });
                listening = true;
            }
        }
        if (event->type() == QEvent::Show) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
            if (iface && iface->role() == QAccessible::Notification)
                shownNames << iface->text(QAccessible::Name);
        }
        return false;
    }

private:
    bool listening = false;
};

// Every update Qt sends a screen reader while this exists: Qt's
// accessibility is switched on, as a screen reader's presence switches it
// on, and the updates are kept here instead of going to the desktop.
class UpdateRecorder
{
public:
    UpdateRecorder()
        : platform(QGuiApplicationPrivate::platformIntegration()->accessibility())
        , wasActive(platform && platform->isActive())
    {
        current = this;
        previous = QAccessible::installUpdateHandler(&UpdateRecorder::record);
        if (platform)
            platform->setActive(true);
    }
    ~UpdateRecorder()
    {
        if (platform)
            platform->setActive(wasActive);
        QAccessible::installUpdateHandler(previous);
        current = nullptr;
    }

    bool listening() const { return QAccessible::isActive(); }
    int count(QObject *object, QAccessible::Event type) const { return updates.count({object, type}); }

private:
    static void record(QAccessibleEvent *event)
    {
        if (current)
            current->updates.append({event->object(), event->type()});
    }

    static inline UpdateRecorder *current = nullptr;
    QPlatformAccessibility *const platform;
    const bool wasActive;
    QAccessible::UpdateHandler previous = nullptr;
    QList<QPair<QObject *, QAccessible::Event>> updates;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keyNames_data();
    void keyNames();
    void cardFigures_data();
    void cardFigures();
    void spokenUpdates_data();
    void spokenUpdates();
    void modeButtonsReadAsRadioButtons();
    void modeFollowsTheCheckedButton_data();
    void modeFollowsTheCheckedButton();
    void modeSwitchUpdatesTheCardOnce_data();
    void modeSwitchUpdatesTheCardOnce();
    void helpCommandsReturnBeforeTheDialogRuns_data();
    void helpCommandsReturnBeforeTheDialogRuns();

private:
    QPointer<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
    std::unique_ptr<SpeechRecorder> speech;
};

void TestAccessibility::init()
{
    speech = std::make_unique<SpeechRecorder>();
    qApp->installEventFilter(speech.get());
    window = new MainWindow;
    driver = showWithDriver(window);
    QVERIFY(driver);
}

void TestAccessibility::cleanup()
{
    driver.reset();
    delete window;
    speech.reset();
}

void TestAccessibility::keyNames_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("name");

    QTest::newRow("erase sign reads Backspace") << u"\u232B"_s << u"Backspace"_s;
    QTest::newRow("C reads Clear") << u"C"_s << u"Clear"_s;
    QTest::newRow("equals sign reads Calculate") << u"="_s << u"Calculate"_s;
    QTest::newRow("point reads Decimal point") << u"."_s << u"Decimal point"_s;
    QTest::newRow("question mark reads Help") << u"?"_s << u"Help"_s;
    QTest::newRow("digit reads itself") << u"7"_s << u"7"_s;
}

void TestAccessibility::keyNames()
{
    QFETCH(QString, shown);
    QFETCH(QString, name);

    QPushButton *key = driver->button(shown);
    QVERIFY2(key, qPrintable(u"no key shows "_s + shown));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(key);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void TestAccessibility::cardFigures_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("result1");
    QTest::addColumn<QString>("result2");

    QTest::newRow("window just opened")
        << QString() << u"Enter eAG below (mg/dl): 0"_s << u"NGSP HbA1c (%): 0"_s
        << u"IFCC HbA1c (mmol/mol): 0"_s;
    QTest::newRow("eAG from 7 percent")
        << u"eAG 7 ="_s << u"Enter HbA1c below (%): 7"_s << u"Calculated eAG (mg/dl): 154.20"_s
        << u"Calculated eAG (mmol/L): 8.57"_s;
    QTest::newRow("HbA1c from 154 mg/dl, then UK units")
        << u"1 5 4 = UK"_s << u"Enter eAG below (mmol/L): 8.56"_s << u"NGSP HbA1c (%): 7.00"_s
        << u"IFCC HbA1c (mmol/mol): 52.96"_s;
    QTest::newRow("53 mmol/mol, then US units")
        << u"eAG UK 5 3 = US"_s << u"Enter HbA1c below (%): 7.00"_s
        << u"Calculated eAG (mg/dl): 154.20"_s << u"Calculated eAG (mmol/L): 8.57"_s;
    QTest::newRow("backspace after a result")
        << u"1 5 4 = BS"_s << u"Enter eAG below (mg/dl): 15"_s << u"NGSP HbA1c (%): 0"_s
        << u"IFCC HbA1c (mmol/mol): 0"_s;
    QTest::newRow("mode switch after a result")
        << u"eAG 7 = HbA1c"_s << u"Enter eAG below (mg/dl): 7"_s << u"NGSP HbA1c (%): 0"_s
        << u"IFCC HbA1c (mmol/mol): 0"_s;
    QTest::newRow("clear after a result")
        << u"eAG 7 . 5 = C"_s << u"Enter HbA1c below (%): 0"_s << u"Calculated eAG (mg/dl): 0"_s
        << u"Calculated eAG (mmol/L): 0"_s;
}

// Each figure reads as its caption and the number shown, in step with the
// visible card after every change, while the card itself shows plain numbers.
void TestAccessibility::cardFigures()
{
    QFETCH(QString, actions);
    QFETCH(QString, entry);
    QFETCH(QString, result1);
    QFETCH(QString, result2);

    QVERIFY(driver->perform(actions));

    QCOMPARE(spoken(driver->cardLabel(1)), entry);
    QCOMPARE(spoken(driver->cardLabel(3)), result1);
    QCOMPARE(spoken(driver->cardLabel(5)), result2);
    for (int row : {0, 2, 4}) {
        const QString reading = driver->cardText(row) + u": "_s + driver->cardText(row + 1);
        QCOMPARE(spoken(driver->cardLabel(row + 1)), reading);
    }
}

void TestAccessibility::spokenUpdates_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("each digit speaks the entry") << u"1 5 4"_s << QStringList{u"1"_s, u"15"_s, u"154"_s};
    QTest::newRow("a digit over the limit says nothing")
        << u"1 2 3 4"_s << QStringList{u"1"_s, u"12"_s, u"123"_s};
    QTest::newRow("point, erase and clear speak the entry")
        << u"7 . BS C"_s << QStringList{u"7"_s, u"7."_s, u"7"_s, u"0"_s};
    QTest::newRow("equals speaks both results")
        << u"1 5 4 ="_s
        << QStringList{u"1"_s, u"15"_s, u"154"_s, u"NGSP HbA1c (%) 6.99, IFCC HbA1c (mmol/mol) 52.93"_s};
    QTest::newRow("equals on nothing says nothing") << u"="_s << QStringList{};
    QTest::newRow("unit switch speaks caption, entry and new results once")
        << u"1 5 4 = UK"_s
        << QStringList{u"1"_s, u"15"_s, u"154"_s, u"NGSP HbA1c (%) 6.99, IFCC HbA1c (mmol/mol) 52.93"_s,
                       u"Enter eAG below (mmol/L) 8.56, NGSP HbA1c (%) 7.00, IFCC HbA1c (mmol/mol) 52.96"_s};
    QTest::newRow("unit switch with no entry speaks the caption")
        << u"UK"_s << QStringList{u"Enter eAG below (mmol/L) 0"_s};
    QTest::newRow("mode switch speaks caption and entry once")
        << u"7 eAG"_s << QStringList{u"7"_s, u"Enter HbA1c below (%) 7"_s};
    QTest::newRow("click on the checked mode speaks again")
        << u"HbA1c"_s << QStringList{u"Enter eAG below (mg/dl) 0"_s};
}

// Every change a user makes is told to the screen reader once, after the
// card already shows it.
void TestAccessibility::spokenUpdates()
{
    QFETCH(QString, actions);
    QFETCH(QStringList, messages);

    for (const QString &step : actions.split(u' ')) {
        QVERIFY(driver->perform(step));
        QCoreApplication::processEvents();
    }
    QCOMPARE(speech->messages, messages);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QCOMPARE(speech->shownNames, messages);
#endif
}

void TestAccessibility::modeButtonsReadAsRadioButtons()
{
    QPushButton *eag = driver->button(u"Calculate eAG"_s);
    QPushButton *hbA1c = driver->button(u"Calculate HbA1c"_s);
    QVERIFY(eag && hbA1c);
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(eag->parentWidget());
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), u"Calculation"_s);
    QCOMPARE(group->childCount(), 2);

    QTest::mouseClick(eag, Qt::LeftButton);
    for (QPushButton *button : {eag, hbA1c}) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QCOMPARE(iface->text(QAccessible::Name), button->text());
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), button == eag);
        QCOMPARE(group->indexOfChild(iface), button == eag ? 0 : 1);
    }
}

void TestAccessibility::modeFollowsTheCheckedButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("result1");

    const QString eAG = u"Calculate eAG"_s;
    const QString hbA1c = u"Calculate HbA1c"_s;
    for (const QString &how : {u"toggle action"_s, u"press action"_s, u"checked without a click"_s}) {
        QTest::newRow(qPrintable(how + u" on eAG"_s))
            << how << eAG << u"Enter HbA1c below (%)"_s << u"154.20"_s;
        QTest::newRow(qPrintable(how + u" back on HbA1c"_s))
            << how << hbA1c << u"Enter eAG below (mg/dl)"_s << u"1.87"_s;
    }
    QTest::newRow("arrow key on eAG") << u"arrow key"_s << eAG << u"Enter HbA1c below (%)"_s << u"154.20"_s;
}

// However the button comes to be checked, the window calculates in its mode.
void TestAccessibility::modeFollowsTheCheckedButton()
{
    QFETCH(QString, how);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, result1);

    QPushButton *target = driver->button(button);
    QVERIFY(target);
    if (button == u"Calculate HbA1c")
        QVERIFY(driver->perform(u"eAG"_s));
    QVERIFY(!target->isChecked());

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface && iface->actionInterface());
    if (how == u"toggle action") {
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else if (how == u"press action") {
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == u"checked without a click") {
        target->setChecked(true);
    } else {
        QPushButton *other = driver->button(u"Calculate HbA1c"_s);
        other->setFocus(Qt::TabFocusReason);
        QTest::keyClick(other, Qt::Key_Left);
    }
    QVERIFY(target->isChecked());
    QCOMPARE(driver->inputCaption(), caption);

    QVERIFY(driver->perform(u"7 ="_s));
    QCOMPARE(driver->result1(), result1);
}

void TestAccessibility::modeSwitchUpdatesTheCardOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");

    const QString eAG = u"Calculate eAG"_s;
    const QString hbA1c = u"Calculate HbA1c"_s;
    const QString eAGCaption = u"Enter HbA1c below (%)"_s;
    const QString hbA1cCaption = u"Enter eAG below (mg/dl)"_s;
    QTest::newRow("click on the other button") << u"click"_s << eAG << eAGCaption;
    QTest::newRow("click on the checked button") << u"click"_s << hbA1c << hbA1cCaption;
    QTest::newRow("arrow key to the other button") << u"arrow key"_s << eAG << eAGCaption;
    QTest::newRow("press action on the other button") << u"press action"_s << eAG << eAGCaption;
    QTest::newRow("toggle action on the other button") << u"toggle action"_s << eAG << eAGCaption;
    QTest::newRow("press action on the checked button") << u"press action"_s << hbA1c << hbA1cCaption;
    QTest::newRow("other button checked without a click") << u"checked"_s << eAG << eAGCaption;
}

// However the mode is chosen, the card is rebuilt once: a screen reader hears
// of each value's new caption and figure once, not once for the check and
// again for the click.
void TestAccessibility::modeSwitchUpdatesTheCardOnce()
{
    QFETCH(QString, how);
    QFETCH(QString, button);
    QFETCH(QString, caption);

    QVERIFY(driver->perform(u"1 5 4 ="_s));
    QCOMPARE(driver->result1(), u"6.99"_s);
    QCoreApplication::processEvents();
    QPushButton *target = driver->button(button);
    QVERIFY(target);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface && iface->actionInterface());

    const UpdateRecorder recorder;
    QVERIFY2(recorder.listening(), "Qt's accessibility could not be switched on");
    if (how == u"click") {
        QVERIFY(driver->perform(button == u"Calculate eAG" ? u"eAG"_s : u"HbA1c"_s));
    } else if (how == u"arrow key") {
        QPushButton *checked = driver->button(u"Calculate HbA1c"_s);
        checked->setFocus(Qt::TabFocusReason);
        QTest::keyClick(checked, Qt::Key_Left);
    } else if (how == u"press action") {
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == u"toggle action") {
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else {
        target->setChecked(true);
    }
    QCoreApplication::processEvents();

    QVERIFY(target->isChecked());
    QCOMPARE(driver->inputCaption(), caption);
    QCOMPARE(driver->result1(), u"0"_s);
    // A name or figure that stays the same may go untold; a figure that
    // changes (a result back to 0) must be told.
    bool once = true;
    QStringList told;
    for (int row : {1, 3, 5}) {
        QObject *value = driver->cardLabel(row);
        const int names = recorder.count(value, QAccessible::NameChanged);
        const int descriptions = recorder.count(value, QAccessible::DescriptionChanged);
        const bool figureChanged = row != 1;
        once = once && names <= 1 && descriptions <= 1 && (!figureChanged || descriptions == 1);
        told << u"%1 changes of name and %2 of description to \"%3\""_s.arg(names).arg(descriptions).arg(
            driver->cardText(row - 1));
    }
    QVERIFY2(once, qPrintable(u"told of "_s + told.join(u", "_s)));
}

void TestAccessibility::helpCommandsReturnBeforeTheDialogRuns_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("Help... menu item, which F1 triggers") << u"menu item"_s;
    QTest::newRow("question mark button") << u"button"_s;
}

// The dialog runs its own event loop; a screen reader that asks for help must
// get its answer before that starts, or it reports the program as hung.
void TestAccessibility::helpCommandsReturnBeforeTheDialogRuns()
{
    QFETCH(QString, opener);

    QAction *help = nullptr;
    if (opener == u"menu item") {
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text() == u"Help...")
                help = action;
        }
        QVERIFY(help);
    }

    bool wasHelp = false;
    const ModalRun run = actWhileModal(
        [&] {
            if (help)
                help->trigger();
            else
                QTest::mouseClick(driver->button(u"?"_s), Qt::LeftButton);
        },
        [&](QDialog *dialog) {
            wasHelp = dialog && dialog->inherits("HelpDialog");
            if (dialog)
                dialog->reject();
        });
    QVERIFY2(!run.openedBeforeReturn, "the dialog ran before the command returned");

    // Once back in the event loop, the modal dialog opens as before.
    QVERIFY(run.opened && wasHelp);
    QVERIFY(run.over);
}

VIRETA_GUI_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
