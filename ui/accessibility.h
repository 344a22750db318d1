// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QButtonGroup;
class QLabel;

// Speaks short messages through a screen reader. From Qt 6.8 each message
// goes out as an announcement, which the screen reader speaks as it stands.
// Older Qt has no announcement event, and Orca speaks no name or description
// change of an object that lacks focus, but it does speak a notification when
// it appears. So there each message is this empty, zero-sized widget
// appearing anew, under its new name.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    // Only the last message said before control returns to the event loop is
    // spoken, so nested updates (a unit switch that recalculates) speak once.
    void say(const QString &message);
    QString message() const { return current; }

signals:
    // A message has gone out to the screen reader.
    void announced(const QString &message);

private:
    void present();

    QString pending;
    QString current;
    bool scheduled = false;
};

namespace Accessibility {

// Presents the checkable buttons of an exclusive group as radio buttons in a
// group with the given name: one choice, not a row of check boxes.
void presentAsRadioGroup(QButtonGroup *group, const QString &name);

// Presents a label that holds one link as that link: a screen reader then
// says "link" rather than "label", and its press action opens the target.
void presentAsLink(QLabel *label, const QUrl &target);

} // namespace Accessibility
