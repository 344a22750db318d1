// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fixedsizeguard.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr Qt::WindowStates stretchingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

FixedSizeGuard::FixedSizeGuard(QWidget *window)
    : QObject(window)
{
    // Naming the buttons drops the ones Qt would add by default.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->installEventFilter(this);
}

bool FixedSizeGuard::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::WindowStateChange && window == parent()
        && (window->windowState() & stretchingStates)) {
        // Queued: the toolkit is still handling the change it reports.
        QMetaObject::invokeMethod(
            window, [window] { window->setWindowState(window->windowState() & ~stretchingStates); },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
