// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpdialog.h"
#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "theme.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QFocusFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// WCAG 2.x contrast ratio of two opaque colours.
double contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour covering most of a rectangle: a control's fill, or the
// background behind one that has none, whatever its text.
QColor dominant(const QImage &image, const QRect &rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor(best);
}

// The accessible tree below an object, one line per node: what a screen
// reader can walk through.
void accessibleTree(QAccessibleInterface *node, const QString &indent, QStringList *lines)
{
    if (!node)
        return;
    *lines << indent + QString::number(node->role()) + u' ' + node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        accessibleTree(node->child(i), indent + u"  "_s, lines);
}

QStringList accessibleTree(QWidget *widget)
{
    QStringList lines;
    accessibleTree(QAccessible::queryAccessibleInterface(widget), QString(), &lines);
    return lines;
}

// Presses Tab (or Backtab), as a user would, until the target has the focus; at least
// once, since the focus that a window takes when it opens is no keyboard move.
bool tabTo(QWidget *target, Qt::Key key = Qt::Key_Tab)
{
    for (int presses = 0; presses < 60; ++presses) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : target->window(), key);
        if (target->hasFocus())
            return true;
    }
    return false;
}

} // namespace

class TestFocusIndicator : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void ringAfterTab_data();
    void ringAfterTab();
    void invisibleToScreenReadersAndNamesUntouched();
    void tabEntersModeGroupOnCheckedButton_data();
    void tabEntersModeGroupOnCheckedButton();

private:
    void openWindow(bool dark, bool shown = true);

    QPointer<MainWindow> window;
};

void TestFocusIndicator::openWindow(bool dark, bool shown)
{
    Theme::setDark(dark);
    Theme::apply(qApp);
    window = new MainWindow;
    if (!shown)
        return;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestFocusIndicator::cleanup()
{
    delete window;
}

void TestFocusIndicator::ringAfterTab_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("inHelp");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("backwards");

    for (bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const QString &control : {u"5"_s, u"="_s, u"Calculate HbA1c"_s, u"UK (IFCC)"_s,
                                       u"Dark Mode"_s, u"?"_s}) {
            QTest::addRow("%s: key or button \"%s\"", qPrintable(theme), qPrintable(control))
                << dark << false << control << false;
        }
        // Backwards, so that no Tab through the text scrolls the dialog.
        QTest::addRow("%s: help's Done", qPrintable(theme)) << dark << true << u"Done"_s << true;
        QTest::addRow("%s: help's mail link", qPrintable(theme)) << dark << true << u"mailto:"_s << false;
    }
}

// After Tab the control is ringed, on all four sides, in a colour at 3:1 or
// more against the control and against what the ring covers; nothing else
// in the window changes; a mouse press brings back the exact earlier look.
void TestFocusIndicator::ringAfterTab()
{
    QFETCH(bool, dark);
    QFETCH(bool, inHelp);
    QFETCH(QString, control);
    QFETCH(bool, backwards);

    // Help opens from the window; with the window hidden behind it here,
    // the dialog surely is the active window.
    openWindow(dark, !inHelp);
    QWidget *shown = window;
    QWidget *target = nullptr;
    // Somewhere to click that takes no focus and reacts to nothing.
    QWidget *inert = nullptr;
    QPoint inertPoint;
    std::unique_ptr<HelpDialog> help;
    if (inHelp) {
        // Modal as the window runs it, without blocking the test.
        help = std::make_unique<HelpDialog>(window);
        help->setModal(true);
        help->show();
        help->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(help.get()));
        shown = help.get();
        const auto labels = help->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text().contains(control))
                target = label;
        }
        if (!target)
            target = help->findChild<QPushButton *>();
        inert = help.get();
        inertPoint = QPoint(4, help->height() - 4);
    } else {
        const WindowDriver driver(window);
        target = driver.button(control);
        if (!target)
            target = driver.checkBox(control);
        inert = driver.card;
        inertPoint = inert->rect().center();
    }
    QVERIFY2(target && inert, qPrintable(control));

    const QImage before = shown->grab().toImage();
    QVERIFY(tabTo(target, backwards ? Qt::Key_Backtab : Qt::Key_Tab));
    const QImage after = shown->grab().toImage();

    const QRect rect(target->mapTo(shown, QPoint(0, 0)), target->size());
    const QColor fill = dominant(before, rect);
    const QRect near = rect.adjusted(-4, -4, 4, 4);
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (!near.contains(x, y) && after.pixel(x, y) != before.pixel(x, y))
                QFAIL(qPrintable(u"pixel %1,%2 changed away from the control"_s.arg(x).arg(y)));
        }
    }
    // From the middle of each edge outwards: at least two changed pixels
    // within four, in one colour.
    const struct {
        QPoint start;
        QPoint step;
    } sides[] = {
        {{rect.left() - 1, rect.center().y()}, {-1, 0}},
        {{rect.right() + 1, rect.center().y()}, {1, 0}},
        {{rect.center().x(), rect.top() - 1}, {0, -1}},
        {{rect.center().x(), rect.bottom() + 1}, {0, 1}},
    };
    for (const auto &side : sides) {
        QList<QPoint> ring;
        for (QPoint p = side.start; ring.size() < 4 && (p - side.start).manhattanLength() < 4; p += side.step) {
            if (after.pixel(p) != before.pixel(p))
                ring << p;
        }
        QVERIFY2(ring.size() >= 2, "the ring is missing or thinner than two pixels on a side");
        const QColor colour = after.pixelColor(ring.first());
        for (const QPoint &p : std::as_const(ring)) {
            QCOMPARE(after.pixelColor(p), colour);
            const double overSurroundings = contrast(colour, before.pixelColor(p));
            QVERIFY2(overSurroundings >= 3.0,
                     qPrintable(u"ring %1 over %2: %3:1"_s.arg(colour.name(), before.pixelColor(p).name())
                                    .arg(overSurroundings, 0, 'f', 2)));
        }
        const double overControl = contrast(colour, fill);
        QVERIFY2(overControl >= 3.0, qPrintable(u"ring %1 against the control's %2: %3:1"_s
                                                   .arg(colour.name(), fill.name())
                                                   .arg(overControl, 0, 'f', 2)));
    }

    QTest::mouseClick(inert, Qt::LeftButton, {}, inertPoint);
    QVERIFY(target->hasFocus());
    QCOMPARE(shown->grab().toImage(), before);
}

// The ring is built only once the keyboard moves the focus, names nothing
// and shows up nowhere in what a screen reader can reach.
void TestFocusIndicator::invisibleToScreenReadersAndNamesUntouched()
{
    openWindow(false);
    QVERIFY(window->findChildren<QFocusFrame *>().isEmpty());
    const QStringList tree = accessibleTree(window);
    QVERIFY(tree.size() > 20);

    const WindowDriver driver(window);
    QVERIFY(tabTo(driver.button(u"5"_s)));
    const auto rings = window->findChildren<QFocusFrame *>();
    QCOMPARE(rings.size(), 1);
    QVERIFY(rings.first()->isVisible());
    QCOMPARE(accessibleTree(window), tree);

    QCOMPARE(driver.objectNames(), (QStringList{u"displayCard"_s, u"helpButton"_s}));
}

void TestFocusIndicator::tabEntersModeGroupOnCheckedButton_data()
{
    QTest::addColumn<QString>("switchBy");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("lands");

    struct Switch {
        const char *by;
        QString checked;
    };
    const Switch switches[] = {
        {"nothing (start-up)", u"Calculate HbA1c"_s},
        {"a click", u"Calculate eAG"_s},
        {"a click and a click back", u"Calculate HbA1c"_s},
        {"the left arrow", u"Calculate eAG"_s},
        {"the left and right arrows", u"Calculate HbA1c"_s},
        {"an assistive toggle", u"Calculate eAG"_s},
    };
    for (const Switch &s : switches) {
        const QString by = QString::fromLatin1(s.by);
        QTest::addRow("after %s: Tab from \"?\"", s.by) << by << s.checked << u"?"_s << false << s.checked;
        QTest::addRow("after %s: Shift+Tab from \"UK (IFCC)\"", s.by)
            << by << s.checked << u"UK (IFCC)"_s << true << s.checked;
        // Leaving the group skips its unchecked button.
        QTest::addRow("after %s: Tab out of the group", s.by)
            << by << s.checked << s.checked << false << u"UK (IFCC)"_s;
        QTest::addRow("after %s: Shift+Tab out of the group", s.by)
            << by << s.checked << s.checked << true << u"?"_s;
    }
}

// Tab and Shift+Tab reach the mode group on its checked button, as with
// radio buttons, however it came to be checked; the arrow keys switch.
void TestFocusIndicator::tabEntersModeGroupOnCheckedButton()
{
    QFETCH(QString, switchBy);
    QFETCH(QString, checked);
    QFETCH(QString, from);
    QFETCH(bool, backwards);
    QFETCH(QString, lands);

    openWindow(false);
    const WindowDriver driver(window);
    QPushButton *eAG = driver.button(u"Calculate eAG"_s);
    QPushButton *hbA1c = driver.button(u"Calculate HbA1c"_s);
    if (switchBy == u"a click") {
        QVERIFY(driver.perform(u"eAG"_s));
    } else if (switchBy == u"a click and a click back") {
        QVERIFY(driver.perform(u"eAG HbA1c"_s));
    } else if (switchBy.contains(u"arrow")) {
        QVERIFY(tabTo(hbA1c));
        QTest::keyClick(hbA1c, Qt::Key_Left);
        QVERIFY(eAG->hasFocus());
        if (switchBy.contains(u"right"))
            QTest::keyClick(eAG, Qt::Key_Right);
    } else if (switchBy == u"an assistive toggle") {
        eAG->setChecked(true);
    }
    QCOMPARE(driver.button(checked)->isChecked(), true);
    // The card follows the checked button.
    QCOMPARE(driver.inputCaption().startsWith(u"Enter HbA1c"), checked == u"Calculate eAG");

    QWidget *start = driver.button(from);
    if (!start)
        start = driver.checkBox(from);
    QVERIFY(start);
    start->setFocus(Qt::OtherFocusReason);
    QVERIFY(start->hasFocus());
    QTest::keyClick(start, backwards ? Qt::Key_Backtab : Qt::Key_Tab);

    const auto *focus = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QCOMPARE(focus ? focus->text() : u"no button"_s, lands);
}

VIRETA_GUI_TEST_MAIN(TestFocusIndicator)
#include "tst_focusindicator.moc"
