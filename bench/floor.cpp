// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// The baseline window with parts of Vireta's start-up added, to show what
// each part costs at start-up (bench/startup.sh --vireta PROGRAM):
//   vireta_floor_icon     the baseline plus the 512-pixel application icon;
//   vireta_floor_startup  Vireta's whole start-up (scaling, version, icon,
//                         font, style, theme) with the baseline's window.
// The difference from the latter to Vireta is then the main window itself.
#include "startup.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
#if VIRETA_FLOOR_STARTUP
    Startup::prepareToolkit();
    QApplication app(argc, argv);
    Startup::configure(&app);
#else
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/AppIcon-512.png")));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
#endif

    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Baseline"), &window));
    window.setFixedSize(445, 640);
    window.show();
    return app.exec();
}
