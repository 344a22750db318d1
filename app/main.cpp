// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    Startup::returnLargeBuffers();
    Startup::prepareToolkit();
    Startup::expectDisplay();
    QApplication app(argc, argv);
    Startup::displayOpened();
    Startup::configure(&app);

    MainWindow window;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(Startup::centredGeometry(window.size(), screen->availableGeometry()));
    window.show();
    return app.exec();
}
