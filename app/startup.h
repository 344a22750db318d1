#pragma once

#include <QRect>

class QApplication;

namespace Startup {

// Makes freed large buffers (the icon's decode and conversion images) go
// back to the system at once; must run before anything is allocated.
void returnLargeBuffers();

// What the toolkit must know before the application object exists: its
// high-DPI scaling is off, and no desktop theme (GNOME's, Plasma's) may bring
// its fonts or colours, at start or later, to a look specified to the pixel.
void prepareToolkit();

// Version, icon, desktop entry name, bundled font, Fusion style and the stored theme.
void configure(QApplication *app);

// The window's client area centred on the available screen area.
QRect centredGeometry(const QSize &windowSize, const QRect &available);

} // namespace Startup
