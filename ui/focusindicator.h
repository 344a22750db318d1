#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class FocusRing;

// Rings the focused control in the theme's text colour once focus has moved
// by keyboard, in every window of the application, and drops the ring again
// at the next mouse press: the same rule by which the style shows focus.
// Nothing is drawn or built before the first keyboard focus change, so the
// look of a mouse-only session stays exactly as it is.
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
