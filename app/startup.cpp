// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup.h"

#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <malloc.h>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
QtMessageHandler outerHandler = nullptr;
QList<HeldMessage> heldMessages;

// The switches that turn the toolkit's scaling off, with the user's own
// values (none where the user had none), handed back once the toolkit has
// read ours, so that the programs the window starts (the help's mail program
// and web browser, through xdg-open) scale as the user set them.
struct UserSetting {
    const char *name;
    std::optional<QByteArray> value;
};
UserSetting scalingSwitches[] = {{"QT_AUTO_SCREEN_SCALE_FACTOR", {}}, {"QT_ENABLE_HIGHDPI_SCALING", {}}};
bool scalingSwitchesHeld = false;

void holdUntilDisplayOpened(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Qt's own words for platform plug-ins that loaded but could not connect.
    if (type == QtFatalMsg && text.contains(u"no Qt platform plugin could be initialized")) {
        QByteArrayList named;
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (!qEnvironmentVariableIsEmpty(variable))
                named << variable + QByteArray("=") + qgetenv(variable);
        }
        const QByteArray what = named.isEmpty()
            ? QByteArray("no display: neither DISPLAY nor WAYLAND_DISPLAY is set")
            : "cannot open the display (" + named.join(", ") + ")";
        std::fprintf(stderr,
                     "vireta: %s. Start it from a desktop session, or on a virtual X display: "
                     "xvfb-run -a vireta (package xvfb).\n",
                     what.constData());
        // Nothing of the half-made application may run its destructors.
        _exit(1);
    }
    heldMessages.append({type, context.file, context.function, context.category, context.line, text});
    // Any other fatal message is said as usual, and ends the program as before.
    if (type == QtFatalMsg)
        Startup::displayOpened();
}

} // namespace

namespace Startup {

void returnLargeBuffers()
{
    // glibc raises its mmap threshold after the first large buffer is freed,
    // so later ones would stay in the heap for good. A fixed threshold keeps
    // every buffer of 128 KiB or more in its own mapping, unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void prepareToolkit()
{
    // The first name is the older switch, still set for toolkits that read it.
    for (UserSetting &setting : scalingSwitches) {
        setting.value = qEnvironmentVariableIsSet(setting.name) ? std::optional(qgetenv(setting.name))
                                                                : std::nullopt;
        qputenv(setting.name, "0");
    }
    scalingSwitchesHeld = true;
    // Not desktop-aware, Qt loads no platform theme for the desktop (GNOME's,
    // Plasma's). Loaded, from Qt 6.8 it resets the widgets' fonts to the
    // desktop's (10 or 11 pt) at each change it reports, the first one just
    // after start-up.
    QGuiApplication::setDesktopSettingsAware(false);
}

void configure(QApplication *app)
{
    // The application object has read the scaling switches; it reads them
    // only once.
    if (std::exchange(scalingSwitchesHeld, false)) {
        for (const UserSetting &setting : scalingSwitches) {
            if (setting.value)
                qputenv(setting.name, *setting.value);
            else
                qunsetenv(setting.name);
        }
    }
    QApplication::setApplicationVersion(QStringLiteral(VIRETA_VERSION));
    QApplication::setWindowIcon(QIcon(u":/AppIcon-512.png"_s));
    // Lets the desktop match the running window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VIRETA_APP_ID));

    // The font is stored uncompressed in the executable: register it in place
    // rather than as a heap copy of the whole file.
    const QResource fontResource(u":/assets/DejaVuSans.ttf"_s);
    const int fontId = fontResource.isValid() && fontResource.compressionAlgorithm() == QResource::NoCompression
        ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
              reinterpret_cast<const char *>(fontResource.data()), fontResource.size()))
        : QFontDatabase::addApplicationFont(u":/assets/DejaVuSans.ttf"_s);
    if (fontId != -1) {
        QFont font(QFontDatabase::applicationFontFamilies(fontId).constFirst());
        font.setPixelSize(12);
        QApplication::setFont(font);
    }

    if (QStyle *style = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(style);

    // After the style: the light theme takes the style's own palette.
    Theme::apply(app);

    // A new style, the style sheet's among them, takes a font for each kind
    // of widget from a platform theme that is loaded all the same (as with
    // QT_QPA_PLATFORMTHEME=gtk3); the application font set once more gives
    // every kind the bundled one again.
    if (fontId != -1)
        QApplication::setFont(QApplication::font());
}

void expectDisplay()
{
    outerHandler = qInstallMessageHandler(holdUntilDisplayOpened);
}

void displayOpened()
{
    qInstallMessageHandler(outerHandler);
    const QList<HeldMessage> held = std::exchange(heldMessages, {});
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(), message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

QRect centredGeometry(const QSize &windowSize, const QRect &available)
{
    if (windowSize.width() > available.width() || windowSize.height() > available.height())
        return QRect(available.topLeft(), windowSize);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, windowSize, available);
}

} // namespace Startup
