#include "mainwindow.h"
#include "startup.h"
#include "testsupport.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QPointer>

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

private:
    QPointer<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
};

void TestAccessibility::init()
{
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    driver = std::make_unique<WindowDriver>(window);
}

void TestAccessibility::cleanup()
{
    driver.reset();
    delete window;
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

VIRETA_GUI_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
