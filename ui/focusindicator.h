// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class FocusRing;

// Rings the focused control in the theme's text colour once focus has moved
// by keyboard (the window's keyboard-focus flag, by which the style also
// shows focus), in every window of the application, and drops the ring at
// the next mouse press. Nothing is drawn or built before the first keyboard
// focus change, so a mouse-only session looks exactly as it always has.
class FocusIndicator : public QObject
{
    Q_OBJECT

public:
    explicit FocusIndicator(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *previous, QWidget *now);
    void dismiss();

    // Lives inside whichever window holds the focus, so it may go with a
    // closed dialog; it is made again when next needed.
    QPointer<FocusRing> ring;
    bool watchingMouse = false;
};
