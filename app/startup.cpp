#include "startup.h"

#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QResource>
#include <QStyle>
#include <QStyleFactory>

#include <malloc.h>

using namespace Qt::StringLiterals;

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
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Not desktop-aware, Qt loads no platform theme for the desktop (GNOME's,
    // Plasma's). Loaded, from Qt 6.8 it resets the widgets' fonts to the
    // desktop's (10 or 11 pt) at each change it reports, the first one just
    // after start-up.
    QGuiApplication::setDesktopSettingsAware(false);
}

void configure(QApplication *app)
{
    QApplication::setApplicationVersion(u"2.0"_s);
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

QRect centredGeometry(const QSize &windowSize, const QRect &available)
{
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, windowSize, available);
}

} // namespace Startup
