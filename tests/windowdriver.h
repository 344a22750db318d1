// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "mainwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Works the real main window as a user would: clicks keys, mode buttons and
// check boxes, and reads the labels of the display card.
class WindowDriver
{
public:
    explicit WindowDriver(MainWindow *window)
        : window(window)
        , card(window->findChild<QWidget *>(QStringLiteral("displayCard")))
    {
    }

    QPushButton *button(const QString &text) const { return findByText<QPushButton>(text); }
    QCheckBox *checkBox(const QString &text) const { return findByText<QCheckBox>(text); }

    QPushButton *backspaceKey() const
    {
        QPushButton *key = button(QStringLiteral("\u232B"));
        return key ? key : button(QStringLiteral("<-"));
    }

    // Space-separated actions: a key's text, "BS" for backspace, "UK" and "US"
    // to tick and clear the units box, "eAG" and "HbA1c" for the mode buttons.
    // Returns false when an action names nothing on the window.
    bool perform(const QString &actions) const
    {
        const QStringList steps = actions.split(u' ', Qt::SkipEmptyParts);
        for (const QString &step : steps) {
            QAbstractButton *target = nullptr;
            if (step == u"BS")
                target = backspaceKey();
            else if (step == u"UK" || step == u"US")
                target = checkBox(QStringLiteral("UK (IFCC)"));
            else if (step == u"eAG" || step == u"HbA1c")
                target = button(QStringLiteral("Calculate ") + step);
            else
                target = button(step);
            if (!target)
                return false;
            if (target->isCheckable() && step == u"UK" && target->isChecked())
                continue;
            if (target->isCheckable() && step == u"US" && !target->isChecked())
                continue;
            QTest::mouseClick(target, Qt::LeftButton);
        }
        return true;
    }

    // The card's labels in the order the window shows them: input caption,
    // input value, then caption and value of each result row.
    QString cardText(int index) const
    {
        const auto labels = card->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        return labels.value(index) ? labels.value(index)->text() : QString();
    }
    QLabel *cardLabel(int index) const
    {
        return card->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).value(index);
    }
    QString inputCaption() const { return cardText(0); }
    QString inputValue() const { return cardText(1); }
    QString result1Caption() const { return cardText(2); }
    QString result1() const { return cardText(3); }
    QString result2Caption() const { return cardText(4); }
    QString result2() const { return cardText(5); }

    // The object names in the window, sorted; the toolkit names some
    // internals of its own with a "qt_" prefix, which are left out.
    QStringList objectNames() const
    {
        QStringList names;
        const auto widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
                names << widget->objectName();
        }
        names.sort();
        return names;
    }

    MainWindow *const window;
    QWidget *const card;

private:
    template<typename Button>
    Button *findByText(const QString &text) const
    {
        const auto buttons = window->findChildren<Button *>();
        for (Button *button : buttons) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};
