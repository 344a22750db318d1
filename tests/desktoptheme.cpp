// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// A platform theme as a desktop's is (GNOME's GTK 3 theme, Plasma's): its own
// font for every kind of widget and its own colours, for programs that follow
// the desktop. Loaded by tests through QT_QPA_PLATFORMTHEME=viretadesktop.
// The desktop's font size is read from VIRETA_TEST_DESKTOP_FONT_SIZE (10 pt
// when unset), so that a test can change it as a user would and then report
// the change.
#include <QFont>
#include <QPalette>
#include <qpa/qplatformtheme.h>
#include <qpa/qplatformthemeplugin.h>

namespace {

class DesktopTheme : public QPlatformTheme
{
public:
    DesktopTheme()
        : desktopFont(QStringLiteral("Sans Serif"), 10)
        , desktopPalette(QColor(0x80, 0x00, 0x80), QColor(0x20, 0x60, 0x20))
    {
    }

    const QFont *font(Font) const override
    {
        const int size = qEnvironmentVariableIntValue("VIRETA_TEST_DESKTOP_FONT_SIZE");
        desktopFont.setPointSize(size > 0 ? size : 10);
        return &desktopFont;
    }

    const QPalette *palette(Palette) const override { return &desktopPalette; }

private:
    mutable QFont desktopFont;
    QPalette desktopPalette;
};

} // namespace

class DesktopThemePlugin : public QPlatformThemePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformThemeFactoryInterface_iid FILE "desktoptheme.json")

public:
    QPlatformTheme *create(const QString &key, const QStringList &) override
    {
        return key == QLatin1String("viretadesktop") ? new DesktopTheme : nullptr;
    }
};

#include "desktoptheme.moc"
