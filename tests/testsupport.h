#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// Runs a GUI test class with the program's own start-up settings (font,
// style, theme) and a settings store in a fresh folder, so no test ever
// reads or writes a real user's preference.
#define VIRETA_GUI_TEST_MAIN(TestClass)                                        \
    int main(int argc, char *argv[])                                           \
    {                                                                          \
        QTemporaryDir configHome;                                              \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());           \
        Startup::prepareToolkit();                                             \
        QApplication app(argc, argv);                                          \
        Startup::configure(&app);                                              \
        TestClass test;                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        return QTest::qExec(&test, argc, argv);                                \
    }
