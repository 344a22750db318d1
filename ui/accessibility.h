#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QButtonGroup;
class QLabel;

// Speaks short messages through a screen reader. Qt 6.4 has no announcement
// event, and Orca does not speak a name or description change of an object
// that lacks focus; it does speak a notification when it appears. So each
// message is a fresh appearance of this empty, zero-sized widget.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    // Only the last message said before control returns to the event loop is
    // spoken, so nested updates (a unit switch that recalculates) speak once.
    void say(const QString &message);
    QString message() const { return current; }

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
