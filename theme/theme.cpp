// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "theme.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPalette>
#include <QSettings>
#include <QStyle>

namespace Theme {

namespace {

bool darkCached = false;
bool darkInit = false;

const QString darkModeKey = QStringLiteral("darkMode");

bool readDark()
{
    if (darkInit)
        return darkCached;
    darkCached = openSettings()->value(darkModeKey, false).toBool();
    darkInit = true;
    return darkCached;
}

QPalette darkPalette()
{
    const QColor background(28, 28, 30);
    const QColor raised(44, 44, 46);
    const QColor text(235, 235, 245);
    const QColor accent(10, 132, 255);
    const QColor white(255, 255, 255);

    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::AlternateBase, raised);
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 60));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::PlaceholderText, QColor(142, 142, 147));
    return palette;
}

} // namespace

std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Orbelle"), QStringLiteral("Vireta"));
}

bool isDark()
{
    return readDark();
}

void setDark(bool dark)
{
    // The cache rules for the rest of the run even if the write below fails.
    darkCached = dark;
    darkInit = true;
    openSettings()->setValue(darkModeKey, dark);
}

QString styleSheet()
{
    QFile file(isDark() ? QStringLiteral(":/style-dark.qss") : QStringLiteral(":/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

Colors colors()
{
    // Each colour by name, light and dark side by side.
    static const struct {
        QString Colors::*field;
        const char *light;
        const char *dark;
    } table[] = {
        {&Colors::cardBackground, "#9A9A9A", "#2C2C2E"},
        {&Colors::digitKeyBackground, "#E5E5EA", "#3A3A3C"},
        {&Colors::functionKeyBackground, "#AEAEB2", "#545458"},
        {&Colors::keyPressedBackground, "#C7C7CC", "#48484A"},
        {&Colors::accent, "#007AFF", "#0A84FF"},
        {&Colors::primaryText, "#000000", "#FFFFFF"},
        {&Colors::secondaryText, "#333333", "#AEAEB2"},
        {&Colors::helpBorder, "#CCCCCC", "#545458"},
        {&Colors::helpBackground, "#FFFFFF", "#3A3A3C"},
        {&Colors::helpPressedBackground, "#E5E5EA", "#2C2C2E"},
    };
    const bool dark = isDark();
    Colors record;
    for (const auto &colour : table)
        record.*colour.field = QString::fromLatin1(dark ? colour.dark : colour.light);
    return record;
}

void apply(QApplication *app)
{
    app->setStyleSheet(styleSheet());
    // The light theme takes the palette of the style in force (Fusion).
    QApplication::setPalette(isDark() ? darkPalette() : QApplication::style()->standardPalette());
}

} // namespace Theme
