// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QWidget;

// Keeps a fixed-size window at its size whatever the desktop asks. Its title
// bar offers no maximise where the window system reads the buttons from the
// window (X11 window managers). A maximised or full-screen state set all the
// same (Qt's own title bar on GNOME maximises on a double-click, KWin's
// window menu offers Fullscreen) is handed straight back, so the window
// returns to its size rather than stretching its layout across the screen.
class FixedSizeGuard : public QObject
{
    Q_OBJECT

public:
    // Guards window, which owns the guard; call it before the window is shown.
    explicit FixedSizeGuard(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
