// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>

class QApplication;

namespace Startup {

// Makes freed large buffers (the icon's decode and conversion images) go
// back to the system at once; must run before anything is allocated.
void returnLargeBuffers();

// What the toolkit must know before the application object exists: its
// high-DPI scaling is off (the switches stay in the environment only until
// configure()), and no desktop theme (GNOME's, Plasma's) may bring
// its fonts or colours, at start or later, to a window drawn to the pixel.
void prepareToolkit();

// Once the application object exists: hands the user's own scaling settings
// back for the programs the window starts, then sets the version, icon,
// desktop entry name, bundled font, Fusion style and the stored theme.
void configure(QApplication *app);

// While the application object is made: a window system that cannot be
// reached (no display named, or one that cannot be opened) ends the program
// with one line that says how to get one, and status 1, where the toolkit
// would abort. Whatever else the toolkit says meanwhile is held back, and
// said as usual once displayOpened() is called.
void expectDisplay();
void displayOpened();

// The window's client area centred on the available screen area; where it
// does not fit (a large QT_SCALE_FACTOR), at the area's top-left, so that its
// menu bar and top row can be seen and reached.
QRect centredGeometry(const QSize &windowSize, const QRect &available);

} // namespace Startup
