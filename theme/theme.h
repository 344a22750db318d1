// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

class QApplication;
class QSettings;

namespace Theme {

// The main window's own colours for the current theme, each "#RRGGBB".
struct Colors {
    QString cardBackground;
    QString digitKeyBackground;
    QString functionKeyBackground;
    QString keyPressedBackground;
    QString accent;
    QString primaryText;
    QString secondaryText;
    QString helpBorder;
    QString helpBackground;
    QString helpPressedBackground;
};

// The settings store that keeps the preference: QSettings' user store for
// this organisation and application, the file Orbelle/Vireta.conf in the
// user's configuration folder. The tests open it here too.
std::unique_ptr<QSettings> openSettings();

// The stored dark-mode preference, read once per process and cached.
bool isDark();
// Makes dark the current preference and writes it to the settings store at once.
void setDark(bool dark);

// The current theme's application style sheet, or empty if it cannot be read.
QString styleSheet();
Colors colors();
// Installs the current theme's style sheet, then its palette, on app.
void apply(QApplication *app);

} // namespace Theme
