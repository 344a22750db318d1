// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void scalingStaysOff();
    void applicationSettings();
    void centredGeometry_data();
    void centredGeometry();
    void closingTheWindowEndsTheRun();
    void noDisplay_data();
    void noDisplay();
};

void TestStartup::scalingStaysOff()
{
    // A 192-dpi screen, and the user's environment says scale: scaled, Qt
    // would present it at 96 dpi with two device pixels to each of the
    // window's. Unscaled, the window's pixels are the screen's.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->logicalDotsPerInch(), 192);
    QCOMPARE(screen->devicePixelRatio(), 1.0);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), 1.0);

    // The user's own settings are back, for the programs the window starts.
    QCOMPARE(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), QByteArray("1"));
    QVERIFY(!qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR"));
}

void TestStartup::applicationSettings()
{
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(VIRETA_VERSION));
    // The installed menu entry's name, so the desktop matches window and icon.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("app.orbelle.Vireta"));
    // The style hides behind the style-sheet style; its palette shows it is
    // Fusion, installed before the light theme took that palette.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QCOMPARE(QApplication::palette(), fusion->standardPalette());
    QCOMPARE(QApplication::windowIcon().pixmap(QSize(1024, 1024)).size(), QSize(512, 512));

    const QFont font = QApplication::font();
    QCOMPARE(font.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic());

    // A widget with no font of its own shows the bundled font.
    QLabel label(QStringLiteral("154"));
    const QFontInfo shown(label.font());
    QCOMPARE(shown.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(shown.pixelSize(), 12);
}

void TestStartup::centredGeometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    QTest::newRow("full HD less a panel") << QRect(0, 0, 1920, 1040) << QPoint(738, 200);
    QTest::newRow("panel at the top") << QRect(0, 40, 1920, 1040) << QPoint(738, 240);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1024) << QPoint(2338, 192);
    QTest::newRow("odd sizes halve downwards") << QRect(0, 0, 1367, 769) << QPoint(461, 64);
    QTest::newRow("exactly the window's size") << QRect(0, 0, 445, 640) << QPoint(0, 0);
    // Where it does not fit, its top (menu bar, "?") stays on the screen.
    QTest::newRow("factor 2 on full HD: too tall") << QRect(0, 0, 960, 540) << QPoint(0, 0);
    QTest::newRow("one pixel too tall, panel at the top") << QRect(0, 32, 1280, 639) << QPoint(0, 32);
    QTest::newRow("too narrow, on a second screen") << QRect(1920, 0, 400, 1000) << QPoint(1920, 0);
}

void TestStartup::centredGeometry()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);

    const QRect placed = Startup::centredGeometry(QSize(445, 640), available);
    QCOMPARE(placed.topLeft(), topLeft);
    QCOMPARE(placed.size(), QSize(445, 640));
}

void TestStartup::closingTheWindowEndsTheRun()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, &window, &QWidget::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

void TestStartup::noDisplay_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("said");

    const QString how = u". Start it from a desktop session, or on a virtual X display: "
                        "xvfb-run -a vireta (package xvfb).\n"_s;
    const QString none = u"vireta: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"_s + how;
    QTest::newRow("none named") << QStringList() << none;
    QTest::newRow("none named, X11 chosen") << QStringList{u"QT_QPA_PLATFORM=xcb"_s} << none;
    QTest::newRow("X display that cannot be opened")
        << QStringList{u"DISPLAY=:4093"_s} << u"vireta: cannot open the display (DISPLAY=:4093)"_s + how;
    QTest::newRow("Wayland chosen, compositor that cannot be reached")
        << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=vireta-none"_s}
        << u"vireta: cannot open the display (WAYLAND_DISPLAY=vireta-none)"_s + how;
}

// Without a display the program says so in one line, with what to do, and
// exits with status 1 rather than aborting.
void TestStartup::noDisplay()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, said);

    if (environment.contains(u"QT_QPA_PLATFORM=wayland"_s)
        && QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_s)
               .entryList({u"*wayland*"_s}).isEmpty()) {
        QSKIP("Qt's Wayland platform plug-in (package qt6-wayland) is not installed");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const QString &setting : std::as_const(environment))
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QTemporaryDir runtime;
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VIRETA_PROGRAM), {});
    QVERIFY2(program.waitForFinished(60000), "the program went on without a display");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), said);
}

int main(int argc, char *argv[])
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    // A screen of twice the usual density: 192 dpi where Qt takes 96 as one.
    const QString screens = configHome.filePath(QStringLiteral("screens.json"));
    QFile screenConfig(screens);
    if (!screenConfig.open(QIODevice::WriteOnly)
        || screenConfig.write(R"({"screens": [{"name": "dense", "x": 0, "y": 0, "width": 2560, "height": 1600,)"
                              R"( "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    screenConfig.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    // Another default style, so that only start-up can make it Fusion.
    qputenv("QT_STYLE_OVERRIDE", "Windows");
    // No system fonts, so "DejaVu Sans" can only come from the bundle.
    const QString noFonts = configHome.filePath(QStringLiteral("fonts.conf"));
    QFile fontConfig(noFonts);
    if (!fontConfig.open(QIODevice::WriteOnly) || fontConfig.write("<fontconfig></fontconfig>\n") < 0)
        return 1;
    fontConfig.close();
    qputenv("FONTCONFIG_FILE", noFonts.toLocal8Bit());
    Startup::prepareToolkit();
    QApplication app(argc, argv);
    Startup::configure(&app);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
