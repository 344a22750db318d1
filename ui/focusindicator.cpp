// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "focusindicator.h"

#include "theme.h"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

namespace {

// A 2-pixel ring, one pixel clear of the control, so it never runs into a
// label's first letter. The mode buttons' segment leaves 2 pixels around
// each button, so there the ring's outer pixel lies just beyond it.
constexpr int ringWidth = 2;
constexpr int ringGap = 1;

// Puts the ring above the control, in the window (or a scroll area's
// viewport), so no layout holder clips it at a control's outer edge, and
// keeps the whole ring: the default frame is masked down to its margin,
// which would cut the ring's rounded corners.
class RingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return ringGap + ringWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return true;
        if (hint == SH_FocusFrame_Mask)
            return false;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// A QFocusFrame, because that is the one kind of widget that the toolkit
// leaves out of the accessibility tree: the ring adds nothing for a screen
// reader to walk through. It follows the control's moves, resizes and
// visibility by itself.
class FocusRing : public QFocusFrame
{
    Q_OBJECT

public:
    explicit FocusRing(QWidget *parent)
        : QFocusFrame(parent)
    {
        auto *style = new RingStyle;
        style->setParent(this);
        setStyle(style);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool filtered = QFocusFrame::eventFilter(watched, event);
        // The frame hides on a style change of its control; a theme switch
        // made from the keyboard keeps the ring, in the new theme's colour.
        if (watched == widget() && event->type() == QEvent::StyleChange && widget()->isVisible()) {
            show();
            update();
        }
        return filtered;
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!widget())
            return;
        // Rounded like the smallest rounding among the controls (6 pixels),
        // so the ring never cuts into a control's own fill.
        constexpr qreal innerRadius = 6 + ringGap;
        const QRectF outer(rect());
        QPainterPath path;
        path.addRoundedRect(outer, innerRadius + ringWidth, innerRadius + ringWidth);
        path.addRoundedRect(outer.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth), innerRadius,
                            innerRadius);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(Theme::colors().primaryText));
    }
};

FocusIndicator::FocusIndicator(QObject *parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &FocusIndicator::follow);
}

void FocusIndicator::follow(QWidget *, QWidget *now)
{
    if (!now || !now->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        dismiss();
        return;
    }
    if (!ring)
        ring = new FocusRing(now->window());
    ring->setWidget(now);
    if (!watchingMouse) {
        qApp->installEventFilter(this);
        watchingMouse = true;
    }
}

bool FocusIndicator::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse press ends keyboard navigation in its window. The toolkit keeps
    // the window's keyboard-focus flag once set; clearing it here takes the
    // style's own focus frame away too, so the window looks as it did before
    // the keyboard was used, until focus next moves by keyboard.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            QWidget *window = widget->window();
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            if (QWidget *focus = window->focusWidget())
                focus->update();
            dismiss();
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusIndicator::dismiss()
{
    if (ring)
        ring->setWidget(nullptr);
    if (watchingMouse) {
        qApp->removeEventFilter(this);
        watchingMouse = false;
    }
}

#include "focusindicator.moc"
