// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QTextDocumentFragment>

namespace {

class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(Announcer *announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification)
    {
    }

    // The message is read from here rather than set as the accessible name,
    // which would send a name change that Orca cannot present.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<Announcer *>(widget())->message();
        return QString();
    }
};

class RadioButtonAccessible : public QAccessibleWidget
{
public:
    explicit RadioButtonAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    // Both actions choose the button exactly as a click does.
    void doAction(const QString &name) override
    {
        if (name == pressAction() || name == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

class LinkAccessible : public QAccessibleWidget
{
public:
    LinkAccessible(QLabel *label, const QUrl &target)
        : QAccessibleWidget(label, QAccessible::Link)
        , target(target)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QTextDocumentFragment::fromHtml(static_cast<QLabel *>(widget())->text()).toPlainText();
        case QAccessible::Value:
            return target.toString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            QDesktopServices::openUrl(target);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    const QUrl target;
};

QList<QPointer<QButtonGroup>> radioGroups;
// Held as objects: the factory is also asked about a label that is being
// destroyed, which is no longer a QLabel by then.
QList<QPair<QPointer<QObject>, QUrl>> links;

QAccessibleInterface *interfaceFor(const QString &, QObject *object)
{
    if (auto *announcer = qobject_cast<Announcer *>(object))
        return new AnnouncerAccessible(announcer);
    for (const QPointer<QButtonGroup> &group : std::as_const(radioGroups)) {
        if (!group || group->buttons().isEmpty())
            continue;
        auto *button = qobject_cast<QAbstractButton *>(object);
        if (button && group->buttons().contains(button))
            return new RadioButtonAccessible(button);
        QWidget *container = group->buttons().constFirst()->parentWidget();
        if (object == container)
            return new QAccessibleWidget(container, QAccessible::Grouping);
    }
    for (const auto &[label, target] : std::as_const(links)) {
        if (object == label.data()) {
            if (auto *shown = qobject_cast<QLabel *>(object))
                return new LinkAccessible(shown, target);
        }
    }
    return nullptr;
}

// With a screen reader running, Qt may have made an object's interface
// already (a label whose text is set, a button that is checked); drop it so
// that the next query comes to the factory for the role wanted.
void forgetInterface(QObject *object, QAccessible::Role wanted)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (iface && iface->role() != wanted)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void installFactory()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(interfaceFor);
        installed = true;
    }
}

} // namespace

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    installFactory();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    hide();
}

void Announcer::say(const QString &message)
{
    pending = message;
    if (!scheduled) {
        scheduled = true;
        QMetaObject::invokeMethod(this, &Announcer::present, Qt::QueuedConnection);
    }
}

void Announcer::present()
{
    scheduled = false;
    current = pending;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Announced from the window, the object that has the user's attention.
    QAccessibleAnnouncementEvent event(window(), current);
    QAccessible::updateAccessibility(&event);
#else
    // Orca 48 and later keep the name they have read of an object until told
    // that it changed: hidden, the announcer tells its new name, then it
    // appears. (An object dropped for a new one instead can stall Orca for
    // seconds: Qt 6.4 leaves its questions about a dropped object unanswered.)
    hide();
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    show();
#endif
    emit announced(current);
}

namespace Accessibility {

void presentAsRadioGroup(QButtonGroup *group, const QString &name)
{
    installFactory();
    radioGroups.removeIf([](const QPointer<QButtonGroup> &known) { return known.isNull(); });
    radioGroups.append(group);
    const QList<QAbstractButton *> buttons = group->buttons();
    if (buttons.isEmpty())
        return;
    QWidget *container = buttons.constFirst()->parentWidget();
    container->setAccessibleName(name);
    forgetInterface(container, QAccessible::Grouping);
    for (QAbstractButton *button : buttons)
        forgetInterface(button, QAccessible::RadioButton);
}

void presentAsLink(QLabel *label, const QUrl &target)
{
    installFactory();
    links.removeIf([](const auto &link) { return link.first.isNull(); });
    links.append({label, target});
    forgetInterface(label, QAccessible::Link);
}

} // namespace Accessibility
