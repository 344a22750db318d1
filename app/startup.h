#pragma once

#include <QRect>

class QApplication;

namespace Startup {

// Makes freed large buffers (the icon's decode and conversion images) go
// back to the system at once; must run before anything is allocated.
void returnLargeBuffers();

// Turns the toolkit's high-DPI scaling off; must run before the application object exists.
void disableScaling();

// Version, icon, desktop entry name, bundled font, Fusion style and the stored theme.
void configure(QApplication *app);

// The window's client area centred on the available screen area.
QRect centredGeometry(const QSize &windowSize, const QRect &available);

} // namespace Startup
