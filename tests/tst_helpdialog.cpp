// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpdialog.h"
#include "mainwindow.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

enum Kind { Heading, Paragraph, SectionTitle, VersionLine, ContactLink };

QVBoxLayout *contentLayout(const HelpDialog &dialog)
{
    const auto *area = dialog.findChild<QScrollArea *>();
    if (!area || !area->widget())
        return nullptr;
    return qobject_cast<QVBoxLayout *>(area->widget()->layout());
}

QLabel *itemLabel(const HelpDialog &dialog, int index)
{
    QVBoxLayout *layout = contentLayout(dialog);
    if (!layout || index >= layout->count())
        return nullptr;
    return qobject_cast<QLabel *>(layout->itemAt(index)->widget());
}

QPushButton *doneButton(const HelpDialog &dialog)
{
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    return buttons.size() == 1 && buttons.first()->text() == u"Done" ? buttons.first() : nullptr;
}

// Everything a user can read or has set on the main window.
QStringList windowState(MainWindow &window)
{
    const WindowDriver driver(&window);
    QStringList state;
    for (int label = 0; label < 6; ++label)
        state << driver.cardText(label);
    for (const QString &option : {u"Calculate eAG"_s, u"Calculate HbA1c"_s}) {
        if (const auto *button = driver.button(option))
            state << option + (button->isChecked() ? u" on"_s : u" off"_s);
    }
    for (const QString &option : {u"UK (IFCC)"_s, u"Dark Mode"_s}) {
        if (const auto *box = driver.checkBox(option))
            state << option + (box->isChecked() ? u" on"_s : u" off"_s);
    }
    return state;
}

QAction *helpMenuAction(const MainWindow &window)
{
    const QList<QAction *> menus = window.menuBar()->actions();
    for (const QAction *menuAction : menus) {
        if (!menuAction->menu() || menuAction->text() != u"Help")
            continue;
        const QList<QAction *> items = menuAction->menu()->actions();
        for (QAction *item : items) {
            if (item->text() == u"Help...")
                return item;
        }
    }
    return nullptr;
}

// The anchor targets of a rich-text label, in document order.
QStringList anchorTargets(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList targets;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty())
                targets << href;
        }
    }
    return targets;
}

QString plainTextOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Clicks a contact link's text, as a user does.
void clickLink(QLabel *link)
{
    const int textWidth = link->fontMetrics().horizontalAdvance(plainTextOf(link->text()));
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(textWidth / 2, link->height() / 2));
}

const char *const scalingSwitches[] = {"QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"};

// Collects the addresses the dialog hands to the desktop instead of opening
// them, for as long as it exists.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    const QStringList schemes{u"mailto"_s, u"https"_s, u"http"_s};
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

enum Opener { HelpButton, MenuAction, F1Key };
enum Closer { DoneClick, ReturnKey, EnterKey, EscapeKey, CloseControl };

void openHelp(MainWindow &window, Opener opener)
{
    switch (opener) {
    case HelpButton:
        QTest::mouseClick(window.findChild<QPushButton *>(u"helpButton"_s), Qt::LeftButton);
        break;
    case MenuAction:
        if (QAction *action = helpMenuAction(window))
            action->trigger();
        break;
    case F1Key:
        QTest::keyClick(window.windowHandle(), Qt::Key_F1);
        break;
    }
}

// Opens help as the opener does and acts on the running dialog, which is
// null when the modal widget that opened is not the help dialog.
ModalRun withHelpOpen(MainWindow &window, Opener opener, const std::function<void(HelpDialog *)> &whileOpen)
{
    return actWhileModal([&] { openHelp(window, opener); },
                         [&](QDialog *modal) { whileOpen(qobject_cast<HelpDialog *>(modal)); });
}

} // namespace

class TestHelpDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void itemsInOrder_data();
    void itemsInOrder();
    void contentHoldsOnlyTheItemsAndAStretch();
    void versionLine_data();
    void versionLine();
    void sizes();
    void doneStaysInViewBelowScrolledContent();
    void shortContentStaysAtTopWithEvenGaps();
    void paragraphsRewrapToViewportWidth();
    void contactLinkOpensAddressAndKeepsDialog_data();
    void contactLinkOpensAddressAndKeepsDialog();
    void openerGetsTheUsersScaling_data();
    void openerGetsTheUsersScaling();
    void followContactLink();
    void openAndCloseFromMainWindow_data();
    void openAndCloseFromMainWindow();
    void reopeningBuildsAFreshDialog();
};

void TestHelpDialog::init()
{
    QCoreApplication::setApplicationVersion(QStringLiteral(VIRETA_VERSION));
}

void TestHelpDialog::itemsInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("href");

    const auto row = [](int index, const char *name, Kind kind, const QString &text, const QString &href = {}) {
        QTest::addRow("%02d %s", index + 1, name) << index << int(kind) << text << href;
    };
    int i = 0;
    row(i++, "heading", Heading, u"Vireta \u2014 Glucose/HbA1c Calculator"_s);
    row(i++, "version", VersionLine, QStringLiteral("Version " VIRETA_VERSION));
    row(i++, "e-mail link", ContactLink, u"hello@orbelle.app"_s, u"mailto:hello@orbelle.app"_s);
    row(i++, "web link", ContactLink, u"https://orbelle.app"_s, u"https://orbelle.app"_s);

    row(i++, "usage title", SectionTitle, u"Usage"_s);
    row(i++, "usage overview", Paragraph,
        u"Vireta calculates estimated HbA1c and estimated average blood glucose. It accepts numeric "
        "entries via a single input field. The calculations performed vary based on the state of the "
        "checkbox/radiobuttons described below."_s);
    row(i++, "UK checkbox", Paragraph,
        u"UK (IFCC) checkbox: Causes Vireta to input/output values in mmol/L and mmol/mol."_s);
    row(i++, "eAG radiobutton", Paragraph,
        u"Calculate eAG radiobutton: Calculate eAG from input HbA1c value. The result will be mg/dl "
        "or mmol/L depending on the state of the UK (IFCC) checkbox."_s);
    row(i++, "HbA1c radiobutton", Paragraph,
        u"Calculate HbA1c radiobutton: Calculate HbA1c from input eAG value. The result will be in "
        "percent or mmol/mol depending on the position of the UK (IFCC) checkbox."_s);

    row(i++, "terminology title", SectionTitle, u"Terminology"_s);
    row(i++, "NGSP term", Paragraph, u"NGSP: National Glycohemoglobin Standardization Program"_s);
    row(i++, "IFCC term", Paragraph,
        u"IFCC: The International Federation of Clinical Chemistry and Laboratory Medicine"_s);
    row(i++, "mg/dl term", Paragraph, u"mg/dl: milligrams per deciliter (weight)"_s);
    row(i++, "mmol/L term", Paragraph, u"mmol/L: millimoles per litre (volume)"_s);
    row(i++, "eAG term", Paragraph, u"eAG: estimated average glucose"_s);
    row(i++, "ADAG term", Paragraph, u"ADAG: A1c-derived average glucose"_s);
    row(i++, "HbA1c percent term", Paragraph, u"HbA1c: % Glycated hemoglobin (NGSP)"_s);
    row(i++, "HbA1c mmol/mol term", Paragraph, u"HbA1c: mmol/mol Glycated hemoglobin (IFCC)"_s);

    row(i++, "formulas title", SectionTitle, u"Formulas"_s);
    row(i++, "formulas source", Paragraph, u"This software uses the 2008 ADAG Study Group formulas"_s);
    row(i++, "eAG formula with en dash", Paragraph, u"Compute eAG: (28.7 \u00D7 A1c) \u2013 46.7"_s);
    row(i++, "A1c formula", Paragraph, u"Compute A1c: (eAG + 46.7) / 28.7"_s);
    row(i++, "mg/dl to mmol/L formula", Paragraph, u"mg/dl to mmol/L: mg/dl / 18"_s);
    row(i++, "mmol/L to mg/dl formula", Paragraph, u"mmol/L to mg/dl: mmol/L \u00D7 18"_s);
    row(i++, "NGSP formula", Paragraph, u"NGSP = (0.09148 \u00D7 IFCC) + 2.152"_s);
    row(i++, "IFCC formula with hyphen", Paragraph, u"IFCC = (10.93 \u00D7 NGSP) - 23.50 (mmol/mol)"_s);

    row(i++, "about title", SectionTitle, u"About HbA1c"_s);
    row(i++, "about definition", Paragraph,
        u"Glycated hemoglobin (hemoglobin A1c) is a form of hemoglobin that is measured primarily to "
        "identify the average plasma glucose concentration over prolonged periods of time."_s);
    row(i++, "about high A1c", Paragraph, u"A high A1c represents poor glucose control."_s);
    row(i++, "about hidden lows", Paragraph,
        u"However, a good HbA1c still hides a history of recent hypoglycemia, or even spikes of "
        "hyperglycemia."_s);
    row(i++, "about monitoring", Paragraph,
        u"Regular blood glucose monitoring is still the best method for the analysis of overall "
        "vascular health with respect to blood sugar control."_s);
}

void TestHelpDialog::itemsInOrder()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, href);

    HelpDialog dialog;
    QLabel *label = itemLabel(dialog, index);
    QVERIFY2(label, "no label at this place in the content");

    const QLabel untouched;
    QCOMPARE(label->textFormat(), Qt::AutoText);
    QCOMPARE(label->font().family(), untouched.font().family());
    QCOMPARE(label->font().pointSizeF(), untouched.font().pointSizeF());

    if (kind == ContactLink) {
        QVERIFY(Qt::mightBeRichText(label->text()));
        QCOMPARE(plainTextOf(label->text()), text);
        QCOMPARE(anchorTargets(label->text()), QStringList{href});
    } else {
        QCOMPARE(label->text(), text);
        QVERIFY2(!Qt::mightBeRichText(label->text()), "plain text would be shown as rich text");
    }

    const bool madeByMakeText = kind == Heading || kind == Paragraph;
    QCOMPARE(label->wordWrap(), madeByMakeText);
    const Qt::TextInteractionFlags interaction = madeByMakeText || kind == ContactLink
            ? Qt::TextInteractionFlags(Qt::TextBrowserInteraction)
            : untouched.textInteractionFlags();
    QCOMPARE(label->textInteractionFlags(), interaction);
    QCOMPARE(label->openExternalLinks(), kind == ContactLink);

    QCOMPARE(label->font().bold(), kind == Heading || kind == SectionTitle);
    QCOMPARE(label->font().underline(), kind == SectionTitle);
    const bool fontSet = kind != VersionLine && kind != ContactLink;
    QCOMPARE(label->testAttribute(Qt::WA_SetFont), fontSet);
    // A paragraph says "not underlined" itself instead of inheriting it.
    QCOMPARE(bool(label->font().resolveMask() & QFont::UnderlineResolved), fontSet);
}

void TestHelpDialog::contentHoldsOnlyTheItemsAndAStretch()
{
    HelpDialog dialog;
    QVBoxLayout *layout = contentLayout(dialog);
    QVERIFY(layout);
    QCOMPARE(layout->count(), 32);
    for (int i = 0; i < 31; ++i)
        QVERIFY2(qobject_cast<QLabel *>(layout->itemAt(i)->widget()), qPrintable(u"item %1"_s.arg(i + 1)));
    QVERIFY(layout->itemAt(31)->spacerItem());
    QCOMPARE(dialog.windowTitle(), u"Help"_s);
}

void TestHelpDialog::versionLine_data()
{
    QTest::addColumn<QString>("applicationVersion");
    QTest::addColumn<QString>("shown");

    const QString release = QStringLiteral(VIRETA_VERSION);
    QTest::newRow("start-up version") << release << u"Version "_s + release;
    QTest::newRow("empty version falls back") << QString() << u"Version "_s + release;
    QTest::newRow("other version shown as set") << u"3.1"_s << u"Version 3.1"_s;
}

void TestHelpDialog::versionLine()
{
    QFETCH(QString, applicationVersion);
    QFETCH(QString, shown);

    QCoreApplication::setApplicationVersion(applicationVersion);
    HelpDialog dialog;
    QLabel *label = itemLabel(dialog, 1);
    QVERIFY(label);
    QCOMPARE(label->text(), shown);
}

void TestHelpDialog::sizes()
{
    HelpDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(520, 600));
    QCOMPARE(dialog.minimumSize(), QSize(480, 520));

    dialog.resize(200, 150);
    QCOMPARE(dialog.size(), QSize(480, 520));
    dialog.resize(479, 700);
    QCOMPARE(dialog.size(), QSize(480, 700));
    dialog.resize(900, 519);
    QCOMPARE(dialog.size(), QSize(900, 520));
}

void TestHelpDialog::doneStaysInViewBelowScrolledContent()
{
    HelpDialog dialog;
    // Default from the start, not merely because it is the first button to get focus.
    QPushButton *done = doneButton(dialog);
    QVERIFY(done);
    QVERIFY(done->isDefault());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *area = dialog.findChild<QScrollArea *>();
    QVERIFY(area);
    QCOMPARE(area->frameWidth(), 0);
    QCOMPARE(done->parentWidget(), &dialog);
    QVERIFY(!area->isAncestorOf(done));

    QScrollBar *bar = area->verticalScrollBar();
    QTRY_VERIFY2(bar->isVisible(), "the content should overflow a 520 x 600 dialog");
    bar->setValue(bar->maximum());
    QVERIFY(bar->value() > 0);
    QCoreApplication::processEvents();

    QVERIFY(done->isVisible());
    QVERIFY(dialog.rect().contains(done->geometry()));
    QVERIFY(done->geometry().top() >= area->geometry().bottom());
    QVERIFY2(done->geometry().right() > dialog.width() * 3 / 4, "Done sits at the right-hand end");
}

void TestHelpDialog::shortContentStaysAtTopWithEvenGaps()
{
    HelpDialog dialog;
    dialog.resize(700, 4000);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *area = dialog.findChild<QScrollArea *>();
    QVERIFY(area);
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());

    QLabel *first = itemLabel(dialog, 0);
    QLabel *last = itemLabel(dialog, 30);
    QVERIFY(first && last);
    QCOMPARE(first->geometry().topLeft(), QPoint(16, 16));
    for (int i = 1; i < 31; ++i) {
        const QRect above = itemLabel(dialog, i - 1)->geometry();
        const QRect below = itemLabel(dialog, i)->geometry();
        QVERIFY2(below.top() - above.bottom() - 1 == 14, qPrintable(u"gap before item %1"_s.arg(i + 1)));
        // Each item keeps its natural height: the spare room goes to the stretch.
        const QLabel *label = itemLabel(dialog, i);
        QCOMPARE(below.height(), label->hasHeightForWidth() ? label->heightForWidth(below.width())
                                                            : label->sizeHint().height());
    }
    QVERIFY2(area->widget()->height() - last->geometry().bottom() > 1000,
             "the spare room should be below the last paragraph");
}

void TestHelpDialog::paragraphsRewrapToViewportWidth()
{
    HelpDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *area = dialog.findChild<QScrollArea *>();
    QLabel *overview = itemLabel(dialog, 5);
    QVERIFY(area && overview);
    const int narrowHeight = overview->height();

    dialog.resize(1600, 600);
    QTRY_COMPARE(area->widget()->width(), area->viewport()->width());
    QCOMPARE(overview->width(), area->viewport()->width() - 32);
    QVERIFY2(overview->height() < narrowHeight, "a wider dialog should need fewer lines");

    dialog.resize(520, 600);
    QTRY_COMPARE(overview->height(), narrowHeight);
}

void TestHelpDialog::contactLinkOpensAddressAndKeepsDialog_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QUrl>("expected");
    QTest::addColumn<bool>("byAccessibleAction");

    for (const bool byAction : {false, true}) {
        const char *how = byAction ? "pressed by its accessible action" : "clicked";
        QTest::addRow("e-mail address %s", how) << 2 << QUrl(u"mailto:hello@orbelle.app"_s) << byAction;
        QTest::addRow("web address %s", how) << 3 << QUrl(u"https://orbelle.app"_s) << byAction;
    }
}

void TestHelpDialog::contactLinkOpensAddressAndKeepsDialog()
{
    QFETCH(int, index);
    QFETCH(QUrl, expected);
    QFETCH(bool, byAccessibleAction);

    UrlRecorder recorder;

    HelpDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *link = itemLabel(dialog, index);
    QVERIFY(link);

    if (byAccessibleAction) {
        // A screen reader says "link" and can follow it without a mouse.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(link);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Link);
        QCOMPARE(iface->text(QAccessible::Name), plainTextOf(link->text()));
        QVERIFY(iface->state().focusable);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else {
        clickLink(link);
    }
    QTRY_COMPARE(recorder.opened, QList<QUrl>{expected});
    QVERIFY(dialog.isVisible());
}

// The desktop's opener (xdg-open) starts the mail program or the web browser
// with the environment it is given: the user's own scaling settings, not the
// ones that turn scaling off for this program's window. Each case starts
// this program anew, in the user's environment, with a stand-in xdg-open
// first in PATH that writes down what it got.
void TestHelpDialog::openerGetsTheUsersScaling_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("userSettings");

    const struct {
        const char *name;
        QStringList settings;
    } users[] = {
        {"user set neither", {}},
        {"user set both", {u"QT_AUTO_SCREEN_SCALE_FACTOR=2"_s, u"QT_ENABLE_HIGHDPI_SCALING=1"_s}},
        {"user set one, empty", {u"QT_ENABLE_HIGHDPI_SCALING="_s}},
    };
    for (const auto &user : users) {
        QTest::addRow("e-mail address, %s", user.name) << 2 << u"mailto:hello@orbelle.app"_s << user.settings;
        QTest::addRow("web address, %s", user.name) << 3 << u"https://orbelle.app"_s << user.settings;
    }
}

void TestHelpDialog::openerGetsTheUsersScaling()
{
    QFETCH(int, index);
    QFETCH(QString, target);
    QFETCH(QStringList, userSettings);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString record = folder.filePath(u"record"_s);
    const QByteArray path = record.toLocal8Bit();
    const QByteArray opener = "#!/bin/sh\n{ printf 'opened %s\\n' \"$*\"; env; } >'" + path + ".part' && mv '" + path
        + ".part' '" + path + "'\n";
    QFile script(folder.filePath(u"xdg-open"_s));
    QVERIFY(script.open(QIODevice::WriteOnly) && script.write(opener) == opener.size());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : scalingSwitches)
        environment.remove(QString::fromLatin1(name));
    for (const QString &setting : std::as_const(userSettings))
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    environment.insert(u"PATH"_s, folder.path() + u':' + environment.value(u"PATH"_s));
    // A platform that opens links through the desktop, as the X11 one does,
    // but needs no display: a VNC server on a port of the system's choosing.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"vnc:port=0"_s);
    // Qt's VNC plug-in leaves its screen's buffers to the end of the process;
    // the leak checker of a sanitizer build is told that they are Qt's.
    QFile suppressions(folder.filePath(u"lsan.supp"_s));
    QVERIFY(suppressions.open(QIODevice::WriteOnly) && suppressions.write("leak:libqvnc.so\n") > 0);
    suppressions.close();
    environment.insert(u"LSAN_OPTIONS"_s, environment.value(u"LSAN_OPTIONS"_s) + u":suppressions="_s
                                               + suppressions.fileName());
    environment.insert(u"VIRETA_FOLLOW_LINK"_s, QString::number(index));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {u"followContactLink"_s});
    QVERIFY2(program.waitForFinished(60000), "the program that follows the link did not end");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError())));

    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(record), "xdg-open was not started", 20000);
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLocal8Bit(recorded.readAll()).split(u'\n');
    QCOMPARE(lines.value(0), u"opened "_s + target);
    QStringList got;
    for (const QString &line : lines) {
        for (const char *name : scalingSwitches) {
            if (line.startsWith(QString::fromLatin1(name) + u'='))
                got << line;
        }
    }
    got.sort();
    QCOMPARE(got.join(u"; "_s), userSettings.join(u"; "_s));
}

// The half of openerGetsTheUsersScaling that runs in the program it starts:
// the user's click on a contact link.
void TestHelpDialog::followContactLink()
{
    bool ok = false;
    const int index = qEnvironmentVariableIntValue("VIRETA_FOLLOW_LINK", &ok);
    if (!ok)
        QSKIP("runs in the program that openerGetsTheUsersScaling starts");
    HelpDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *link = itemLabel(dialog, index);
    QVERIFY(link);
    clickLink(link);
}

void TestHelpDialog::openAndCloseFromMainWindow_data()
{
    QTest::addColumn<int>("opener");
    QTest::addColumn<int>("closer");
    QTest::addColumn<int>("result");

    const struct {
        Opener opener;
        const char *name;
    } openers[] = {{HelpButton, "help button"}, {MenuAction, "Help... menu item"}, {F1Key, "F1"}};
    const struct {
        Closer closer;
        const char *name;
        QDialog::DialogCode result;
    } closers[] = {
        {DoneClick, "Done click", QDialog::Accepted},
        {ReturnKey, "Return", QDialog::Accepted},
        {EnterKey, "Enter", QDialog::Accepted},
        {EscapeKey, "Escape", QDialog::Rejected},
        {CloseControl, "close control", QDialog::Rejected},
    };
    for (const auto &open : openers) {
        for (const auto &close : closers) {
            QTest::addRow("opened by %s, closed by %s", open.name, close.name)
                    << int(open.opener) << int(close.closer) << int(close.result);
        }
    }
}

void TestHelpDialog::openAndCloseFromMainWindow()
{
    QFETCH(int, opener);
    QFETCH(int, closer);
    QFETCH(int, result);

    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const WindowDriver driver(&window);
    QVERIFY(driver.perform(u"1 5 4 ="_s));
    const QStringList before = windowState(window);
    QCOMPARE(before.mid(0, 6), (QStringList{u"Enter eAG below (mg/dl)"_s, u"154"_s, u"NGSP HbA1c (%)"_s,
                                            u"6.99"_s, u"IFCC HbA1c (mmol/mol)"_s, u"52.93"_s}));
    QCOMPARE(before.size(), 10);

    bool wasHelp = false;
    bool wasModal = false;
    bool ownedByWindow = false;
    int finishedWith = -2;
    bool focusLeftDone = true;
    QPushButton *seven = driver.button(u"7"_s);
    QVERIFY(seven);
    const ModalRun run = withHelpOpen(window, Opener(opener), [&](HelpDialog *dialog) {
        if (!dialog)
            return;
        wasHelp = true;
        wasModal = dialog->isModal() && dialog->windowModality() == Qt::ApplicationModal;
        ownedByWindow = dialog->parentWidget() == &window;
        connect(dialog, &QDialog::finished, dialog, [&finishedWith](int code) { finishedWith = code; });

        // The keypad takes no input while help is open.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          seven->mapTo(&window, seven->rect().center()));

        switch (Closer(closer)) {
        case DoneClick:
            if (QPushButton *done = doneButton(*dialog))
                QTest::mouseClick(done, Qt::LeftButton);
            break;
        case ReturnKey:
        case EnterKey:
            // With the text focused instead of the button, only the default button answers.
            if (QLabel *overview = itemLabel(*dialog, 5)) {
                QTest::mouseClick(overview, Qt::LeftButton, {}, QPoint(4, 4));
                focusLeftDone = QApplication::focusWidget() == overview;
            }
            if (Closer(closer) == ReturnKey)
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            else
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case EscapeKey:
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            break;
        case CloseControl:
            dialog->close();
            break;
        }
    });

    QVERIFY2(run.over, "the help dialog did not open and close in time");
    QVERIFY2(wasHelp, "the help dialog did not open");
    QVERIFY(wasModal);
    QVERIFY(ownedByWindow);
    QVERIFY2(focusLeftDone, "clicking a paragraph should take the focus");
    QCOMPARE(finishedWith, result);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_VERIFY2(window.findChildren<HelpDialog *>().isEmpty(), "the closed dialog should be discarded");
    QCOMPARE(windowState(window), before);
}

void TestHelpDialog::reopeningBuildsAFreshDialog()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPointer<HelpDialog> firstDialog;
    ModalRun run = withHelpOpen(window, HelpButton, [&](HelpDialog *dialog) {
        if (!dialog)
            return;
        firstDialog = dialog;
        auto *area = dialog->findChild<QScrollArea *>();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        dialog->reject();
    });
    QVERIFY2(run.over, "the help dialog did not open and close in time");
    QVERIFY2(!firstDialog, "the first dialog should be gone once closed");

    QCoreApplication::setApplicationVersion(u"3.1"_s);
    QString version;
    int scrollPosition = -1;
    run = withHelpOpen(window, HelpButton, [&](HelpDialog *dialog) {
        if (!dialog)
            return;
        if (QLabel *label = itemLabel(*dialog, 1))
            version = label->text();
        scrollPosition = dialog->findChild<QScrollArea *>()->verticalScrollBar()->value();
        dialog->accept();
    });
    QVERIFY2(run.over, "the help dialog did not open and close in time");
    QCOMPARE(version, u"Version 3.1"_s);
    QCOMPARE(scrollPosition, 0);
}

VIRETA_GUI_TEST_MAIN(TestHelpDialog)

#include "tst_helpdialog.moc"
