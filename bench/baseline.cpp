// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// A bare Qt Widgets program: the Fusion style and one fixed-size window
// holding one label. Vireta's start-up time and memory are compared with it.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Baseline"), &window));
    window.setFixedSize(445, 640);
    window.show();
    return app.exec();
}
