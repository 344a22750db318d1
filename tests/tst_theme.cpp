// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow.h"
#include "probesupport.h"
#include "startup.h"
#include "testsupport.h"
#include "theme.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace {

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPalette fusionPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QString resourceText(const QString &path)
{
    return QString::fromUtf8(readFile(path));
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void preferenceIsReadOnce();
    void writeReachesOtherReaders();
    void storeKeepsItsPlace();
    void storedValues_data();
    void storedValues();
    void unusableStore_data();
    void unusableStore();
    void otherKeysSurviveAToggle();
    void windowOpensWithoutWriting_data();
    void windowOpensWithoutWriting();

    void applicationTheme_data();
    void applicationTheme();
    void switchingBackRestoresTheSameTheme();
    void colorRecords_data();
    void colorRecords();

    void toggleRecoloursTheWindow_data();
    void toggleRecoloursTheWindow();
    void toggleTwiceRestoresEverySheet();
};

void TestTheme::preferenceIsReadOnce()
{
    // Start-up already read the empty store; a later change on disk is not seen.
    QVERIFY(!Theme::isDark());
    Theme::openSettings()->setValue(QStringLiteral("darkMode"), true);
    QVERIFY(!Theme::isDark());
    Theme::setDark(false);
    QVERIFY(!Theme::isDark());
}

void TestTheme::writeReachesOtherReaders()
{
    Theme::setDark(true);
    QVERIFY(Theme::isDark());
    // Both another settings object and a second process see it at once.
    QCOMPARE(Theme::openSettings()->value(QStringLiteral("darkMode")).toBool(), true);
    QCOMPARE(runProbe(configHome(), {QStringLiteral("read")}), QStringList{QStringLiteral("dark")});
    Theme::setDark(false);
    QCOMPARE(runProbe(configHome(), {QStringLiteral("read")}), QStringList{QStringLiteral("light")});
}

void TestTheme::storeKeepsItsPlace()
{
    // A user's choice must outlive an upgrade: the store stays where earlier
    // releases kept it, and the tests write the very file the program opens.
    QCOMPARE(settingsPath(QStringLiteral("/home")), QStringLiteral("/home/Orbelle/Vireta.conf"));
    QCOMPARE(Theme::openSettings()->fileName(), settingsPath(configHome()));
}

void TestTheme::storedValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("theme");

    QTest::newRow("no key") << QByteArray("[General]\nother=1\n") << "light";
    QTest::newRow("written true") << QByteArray("[General]\ndarkMode=true\n") << "dark";
    QTest::newRow("text 0") << QByteArray("[General]\ndarkMode=0\n") << "light";
    QTest::newRow("text false") << QByteArray("[General]\ndarkMode=false\n") << "light";
    QTest::newRow("text FALSE") << QByteArray("[General]\ndarkMode=FALSE\n") << "light";
    QTest::newRow("text fAlSe") << QByteArray("[General]\ndarkMode=fAlSe\n") << "light";
    QTest::newRow("empty text") << QByteArray("[General]\ndarkMode=\n") << "light";
    QTest::newRow("text 1") << QByteArray("[General]\ndarkMode=1\n") << "dark";
    QTest::newRow("text yes") << QByteArray("[General]\ndarkMode=yes\n") << "dark";
    QTest::newRow("garbage text") << QByteArray("[General]\ndarkMode=\x01\xff@@\n") << "dark";
    QTest::newRow("corrupt file") << QByteArray("\xff\xfe[[[\n=\n\x00\x01") << "light";
}

void TestTheme::storedValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, theme);

    QTemporaryDir home;
    QVERIFY(writeFile(settingsPath(home.path()), content));
    QCOMPARE(runProbe(home.path(), {QStringLiteral("read")}), QStringList{theme});
}

void TestTheme::unusableStore_data()
{
    QTest::addColumn<bool>("folderForFile");

    // Permissions do not stop the root user that CI runs as, so the store is
    // made unusable by putting the wrong kind of entry in its place.
    QTest::newRow("folder where the file should be") << true;
    QTest::newRow("file where the folder should be") << false;
}

void TestTheme::unusableStore()
{
    QFETCH(bool, folderForFile);

    QTemporaryDir home;
    const QString path = settingsPath(home.path());
    if (folderForFile)
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(QFileInfo(path).path(), "not a folder"));

    // Unreadable means light; a failed write still holds for the run.
    QCOMPARE(runProbe(home.path(), {QStringLiteral("read"), QStringLiteral("set-dark"), QStringLiteral("read")}),
             (QStringList{QStringLiteral("light"), QStringLiteral("set"), QStringLiteral("dark")}));
    QCOMPARE(runProbe(home.path(), {QStringLiteral("read")}), QStringList{QStringLiteral("light")});
}

void TestTheme::otherKeysSurviveAToggle()
{
    QTemporaryDir home;
    const QString path = settingsPath(home.path());
    QVERIFY(writeFile(path, "[General]\ndarkMode=false\nzoom=3\n\n[Window]\nlast=top\n"));
    QCOMPARE(runProbe(home.path(), {QStringLiteral("set-dark")}), QStringList{QStringLiteral("set")});

    QSettings stored(path, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("darkMode")).toBool(), true);
    QCOMPARE(stored.value(QStringLiteral("zoom")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("Window/last")).toString(), QStringLiteral("top"));
}

void TestTheme::windowOpensWithoutWriting_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");

    QTest::newRow("no settings file") << QByteArray() << "unchecked";
    QTest::newRow("stored light") << QByteArray("[General]\ndarkMode=false\n") << "unchecked";
    QTest::newRow("stored dark") << QByteArray("[General]\ndarkMode=true\n") << "checked";
}

void TestTheme::windowOpensWithoutWriting()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, box);

    QTemporaryDir home;
    const QString path = settingsPath(home.path());
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    QCOMPARE(runProbe(home.path(), {QStringLiteral("window")}), QStringList{box});
    QCOMPARE(QFile::exists(path), !content.isEmpty());
    QCOMPARE(readFile(path), content);
}

void TestTheme::applicationTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestTheme::applicationTheme()
{
    QFETCH(bool, dark);

    Theme::setDark(dark);
    Theme::apply(qApp);
    const QString sheet = resourceText(dark ? QStringLiteral(":/style-dark.qss") : QStringLiteral(":/style.qss"));
    QVERIFY(!sheet.isEmpty());
    QCOMPARE(Theme::styleSheet(), sheet);
    QCOMPARE(qApp->styleSheet(), sheet);

    const QPalette palette = QApplication::palette();
    if (!dark) {
        QCOMPARE(palette, fusionPalette());
        return;
    }
    const struct {
        QPalette::ColorRole role;
        QRgb rgb;
    } roles[] = {
        {QPalette::Window, 0x1C1C1E}, {QPalette::WindowText, 0xEBEBF5}, {QPalette::Base, 0x1C1C1E},
        {QPalette::AlternateBase, 0x2C2C2E}, {QPalette::ToolTipBase, 0x2C2C2E},
        {QPalette::ToolTipText, 0xEBEBF5}, {QPalette::Text, 0xEBEBF5}, {QPalette::Button, 0x3A3A3C},
        {QPalette::ButtonText, 0xEBEBF5}, {QPalette::BrightText, 0xFFFFFF},
        {QPalette::Highlight, 0x0A84FF}, {QPalette::HighlightedText, 0xFFFFFF},
        {QPalette::Link, 0x0A84FF}, {QPalette::PlaceholderText, 0x8E8E93},
    };
    for (const auto &expected : roles) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(palette.color(group, expected.role), QColor::fromRgb(expected.rgb | 0xFF000000));
        }
    }
    // Roles the dark theme leaves alone keep the toolkit's defaults.
    const QPalette plain;
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Mid, QPalette::Shadow, QPalette::LinkVisited})
        QCOMPARE(palette.color(role), plain.color(role));
}

void TestTheme::switchingBackRestoresTheSameTheme()
{
    QStringList sheets;
    QList<QPalette> palettes;
    for (bool dark : {true, false, true, false}) {
        Theme::setDark(dark);
        Theme::apply(qApp);
        sheets << qApp->styleSheet();
        palettes << QApplication::palette();
    }
    QCOMPARE(sheets.at(0), sheets.at(2));
    QCOMPARE(sheets.at(1), sheets.at(3));
    QVERIFY(sheets.at(0) != sheets.at(1));
    QCOMPARE(palettes.at(0), palettes.at(2));
    QCOMPARE(palettes.at(1), palettes.at(3));
    QCOMPARE(palettes.at(1), fusionPalette());
}

void TestTheme::colorRecords_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("record");

    QTest::newRow("light") << false
                           << QStringList{"cardBackground #9A9A9A", "digitKeyBackground #E5E5EA",
                                          "functionKeyBackground #AEAEB2", "keyPressedBackground #C7C7CC",
                                          "accent #007AFF", "primaryText #000000", "secondaryText #333333",
                                          "helpBorder #CCCCCC", "helpBackground #FFFFFF",
                                          "helpPressedBackground #E5E5EA"};
    QTest::newRow("dark") << true
                          << QStringList{"cardBackground #2C2C2E", "digitKeyBackground #3A3A3C",
                                         "functionKeyBackground #545458", "keyPressedBackground #48484A",
                                         "accent #0A84FF", "primaryText #FFFFFF", "secondaryText #AEAEB2",
                                         "helpBorder #545458", "helpBackground #3A3A3C",
                                         "helpPressedBackground #2C2C2E"};
}

// The window's own colours for each theme, against the values it must draw.
void TestTheme::colorRecords()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, record);

    const auto fields = [](const Theme::Colors &c) {
        return QStringList{"cardBackground " + c.cardBackground,
                           "digitKeyBackground " + c.digitKeyBackground,
                           "functionKeyBackground " + c.functionKeyBackground,
                           "keyPressedBackground " + c.keyPressedBackground,
                           "accent " + c.accent,
                           "primaryText " + c.primaryText,
                           "secondaryText " + c.secondaryText,
                           "helpBorder " + c.helpBorder,
                           "helpBackground " + c.helpBackground,
                           "helpPressedBackground " + c.helpPressedBackground};
    };
    Theme::setDark(dark);
    QCOMPARE(fields(Theme::colors()), record);
}

void TestTheme::toggleRecoloursTheWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("digitKey");
    QTest::addColumn<QString>("functionKey");
    QTest::addColumn<QString>("equalsKey");
    QTest::addColumn<QString>("helpButton");
    QTest::addColumn<QString>("caption");

    QTest::newRow("to dark")
        << true << "#displayCard { background-color: #2C2C2E; border-radius: 16px; } QLabel { background: transparent; }"
        << "QPushButton { background: #3A3A3C; color: #FFFFFF; border-radius: 14px; border: none; }QPushButton:pressed { background: #48484A; }"
        << "QPushButton { background: #545458; color: #FFFFFF; border-radius: 14px; border: none; }QPushButton:pressed { background: #48484A; }"
        << "QPushButton { background: #0A84FF; color: white; border-radius: 14px; border: none; }QPushButton:pressed { background: #48484A; }"
        << "#helpButton { border-radius: 16px; border: 1px solid #545458; background-color: #3A3A3C; color: #0A84FF; padding: 0px; }#helpButton:pressed { background-color: #2C2C2E; }#helpButton:hover { border-color: #0A84FF; }"
        << "color: #AEAEB2; font-size: 13px;";
    QTest::newRow("to light")
        << false << "#displayCard { background-color: #9A9A9A; border-radius: 16px; } QLabel { background: transparent; }"
        << "QPushButton { background: #E5E5EA; color: #000000; border-radius: 14px; border: none; }QPushButton:pressed { background: #C7C7CC; }"
        << "QPushButton { background: #AEAEB2; color: #000000; border-radius: 14px; border: none; }QPushButton:pressed { background: #C7C7CC; }"
        << "QPushButton { background: #007AFF; color: white; border-radius: 14px; border: none; }QPushButton:pressed { background: #C7C7CC; }"
        << "#helpButton { border-radius: 16px; border: 1px solid #CCCCCC; background-color: #FFFFFF; color: #007AFF; padding: 0px; }#helpButton:pressed { background-color: #E5E5EA; }#helpButton:hover { border-color: #007AFF; }"
        << "color: #333333; font-size: 13px;";
}

void TestTheme::toggleRecoloursTheWindow()
{
    QFETCH(bool, dark);
    QFETCH(QString, card);
    QFETCH(QString, digitKey);
    QFETCH(QString, functionKey);
    QFETCH(QString, equalsKey);
    QFETCH(QString, helpButton);
    QFETCH(QString, caption);

    // The window opens in the other theme, then the user ticks or clears the box.
    Theme::setDark(!dark);
    Theme::apply(qApp);
    MainWindow window;
    const auto driver = showWithDriver(&window);
    QVERIFY(driver);
    QCheckBox *box = driver->checkBox(QStringLiteral("Dark Mode"));
    QCOMPARE(box->isChecked(), !dark);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->isChecked(), dark);

    QCOMPARE(Theme::isDark(), dark);
    QCOMPARE(Theme::openSettings()->value(QStringLiteral("darkMode")).toBool(), dark);
    QCOMPARE(qApp->styleSheet(), Theme::styleSheet());
    QCOMPARE(QApplication::palette().color(QPalette::Window), dark ? QColor(0x1C, 0x1C, 0x1E) : fusionPalette().color(QPalette::Window));

    QCOMPARE(driver->card->styleSheet(), card);
    QCOMPARE(driver->button(QStringLiteral("7"))->styleSheet(), digitKey);
    QCOMPARE(driver->button(QStringLiteral("."))->styleSheet(), digitKey);
    QCOMPARE(driver->button(QStringLiteral("C"))->styleSheet(), functionKey);
    QCOMPARE(driver->backspaceKey()->styleSheet(), functionKey);
    QCOMPARE(driver->button(QStringLiteral("="))->styleSheet(), equalsKey);
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("helpButton"))->styleSheet(), helpButton);
    QCOMPARE(driver->cardLabel(0)->styleSheet(), caption);
}

void TestTheme::toggleTwiceRestoresEverySheet()
{
    Theme::setDark(false);
    Theme::apply(qApp);
    MainWindow window;
    const auto sheets = [&window] {
        QStringList all;
        const auto widgets = window.findChildren<QWidget *>();
        for (const QWidget *widget : widgets)
            all << widget->styleSheet();
        return all;
    };
    const QStringList before = sheets();
    QCheckBox *box = WindowDriver(&window).checkBox(QStringLiteral("Dark Mode"));
    box->toggle();
    QVERIFY(sheets() != before);
    box->toggle();
    QCOMPARE(sheets(), before);
}

VIRETA_GUI_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
