// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "startup.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Runs a GUI test class with the program's own start-up settings (font,
// style, theme) and a settings store in a fresh folder, so no test ever
// reads or writes a real user's preference. Without that folder it stops:
// an empty XDG_CONFIG_HOME would mean the user's own.
#define VIRETA_GUI_TEST_MAIN(TestClass)                                        \
    int main(int argc, char *argv[])                                           \
    {                                                                          \
        QTemporaryDir configHome;                                              \
        if (!configHome.isValid())                                             \
            return 1;                                                          \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());           \
        Startup::prepareToolkit();                                             \
        QApplication app(argc, argv);                                          \
        Startup::configure(&app);                                              \
        TestClass test;                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        return QTest::qExec(&test, argc, argv);                                \
    }

// Shows window, waits until it is on screen and returns a driver to work it;
// null if it never got there, which the caller checks with QVERIFY.
inline std::unique_ptr<WindowDriver> showWithDriver(MainWindow *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return std::make_unique<WindowDriver>(window);
}

// What became of the modal dialog that actWhileModal waited for.
struct ModalRun {
    bool opened = false;             // a modal dialog ran and was acted on
    bool openedBeforeReturn = false; // it ran before the opening command returned
    bool closedByAct = false;        // the act left it closed
    bool over = false;               // it opened and closed within the time allowed
};

// exec() blocks whoever opened the dialog, so the test acts on it from a
// timer inside the dialog's own event loop: runs open, then calls act with
// the first modal widget to become active (null if it is no QDialog). A
// dialog the act leaves open is ended a second later with done(-1), so a
// failing test never blocks the run.
inline ModalRun actWhileModal(const std::function<void()> &open, const std::function<void(QDialog *)> &act,
                              int timeout = 10000)
{
    ModalRun run;
    bool opening = true;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll.stop();
        run.opened = true;
        run.openedBeforeReturn = opening;
        const QPointer<QWidget> guard(modal);
        act(qobject_cast<QDialog *>(modal));
        run.closedByAct = !guard || !guard->isVisible();
        if (!run.closedByAct) {
            QTimer::singleShot(1000, guard, [guard] {
                if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
                    dialog->done(-1);
                else
                    guard->close();
            });
        }
    });
    poll.start();
    open();
    opening = false;
    // A dialog opened through a queued call opens once control is back in the event loop.
    run.over = QTest::qWaitFor([&] { return run.opened && !QApplication::activeModalWidget(); }, timeout);
    return run;
}
