// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpdialog.h"

#include "accessibility.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString contactEmail = u"hello@orbelle.app"_s;
const QString contactWebsite = u"https://orbelle.app"_s;

// The underline is set either way, so that a paragraph is explicitly plain
// whatever font the label started with.
QLabel *makeText(const QString &text, bool bold, bool underline, bool openLinks)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    if (openLinks)
        label->setOpenExternalLinks(true);
    QFont font = label->font();
    if (bold)
        font.setBold(true);
    font.setUnderline(underline);
    label->setFont(font);
    return label;
}

QLabel *sectionTitle(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

} // namespace

HelpDialog::HelpDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Help"_s);
    setMinimumSize(480, 520);
    resize(520, 600);

    auto *outerLayout = new QVBoxLayout(this);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    outerLayout->addWidget(scrollArea);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(14);
    contentLayout->setContentsMargins(16, 16, 16, 16);

    const auto paragraph = [](const QString &text) { return makeText(text, false, false, false); };
    // The anchor makes the label rich text; the address is its own visible text.
    const auto contactLink = [](const QString &target, const QString &address) {
        auto *label = new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(target, address));
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
        Accessibility::presentAsLink(label, QUrl(target));
        return label;
    };

    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(VIRETA_VERSION);

    const QList<QLabel *> items = {
        makeText(u"Vireta \u2014 Glucose/HbA1c Calculator"_s, true, false, false),
        new QLabel(u"Version %1"_s.arg(version)),
        contactLink(u"mailto:"_s + contactEmail, contactEmail),
        contactLink(contactWebsite, contactWebsite),

        sectionTitle(u"Usage"_s),
        paragraph(u"Vireta calculates estimated HbA1c and estimated average blood glucose. It accepts "
                  "numeric entries via a single input field. The calculations performed vary based on "
                  "the state of the checkbox/radiobuttons described below."_s),
        paragraph(u"UK (IFCC) checkbox: Causes Vireta to input/output values in mmol/L and mmol/mol."_s),
        paragraph(u"Calculate eAG radiobutton: Calculate eAG from input HbA1c value. The result will be "
                  "mg/dl or mmol/L depending on the state of the UK (IFCC) checkbox."_s),
        paragraph(u"Calculate HbA1c radiobutton: Calculate HbA1c from input eAG value. The result will be "
                  "in percent or mmol/mol depending on the position of the UK (IFCC) checkbox."_s),

        sectionTitle(u"Terminology"_s),
        paragraph(u"NGSP: National Glycohemoglobin Standardization Program"_s),
        paragraph(u"IFCC: The International Federation of Clinical Chemistry and Laboratory Medicine"_s),
        paragraph(u"mg/dl: milligrams per deciliter (weight)"_s),
        paragraph(u"mmol/L: millimoles per litre (volume)"_s),
        paragraph(u"eAG: estimated average glucose"_s),
        paragraph(u"ADAG: A1c-derived average glucose"_s),
        paragraph(u"HbA1c: % Glycated hemoglobin (NGSP)"_s),
        paragraph(u"HbA1c: mmol/mol Glycated hemoglobin (IFCC)"_s),

        sectionTitle(u"Formulas"_s),
        paragraph(u"This software uses the 2008 ADAG Study Group formulas"_s),
        paragraph(u"Compute eAG: (28.7 \u00D7 A1c) \u2013 46.7"_s),
        paragraph(u"Compute A1c: (eAG + 46.7) / 28.7"_s),
        paragraph(u"mg/dl to mmol/L: mg/dl / 18"_s),
        paragraph(u"mmol/L to mg/dl: mmol/L \u00D7 18"_s),
        paragraph(u"NGSP = (0.09148 \u00D7 IFCC) + 2.152"_s),
        paragraph(u"IFCC = (10.93 \u00D7 NGSP) - 23.50 (mmol/mol)"_s),

        sectionTitle(u"About HbA1c"_s),
        paragraph(u"Glycated hemoglobin (hemoglobin A1c) is a form of hemoglobin that is measured primarily "
                  "to identify the average plasma glucose concentration over prolonged periods of time."_s),
        paragraph(u"A high A1c represents poor glucose control."_s),
        paragraph(u"However, a good HbA1c still hides a history of recent hypoglycemia, or even spikes of "
                  "hyperglycemia."_s),
        paragraph(u"Regular blood glucose monitoring is still the best method for the analysis of overall "
                  "vascular health with respect to blood sugar control."_s),
    };
    for (QLabel *item : items)
        contentLayout->addWidget(item);
    // Keeps short content at the top when the viewport is taller.
    contentLayout->addStretch();

    scrollArea->setWidget(content);

    // Outside the scroll area, so "Done" stays in view at any scroll position.
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto *doneButton = new QPushButton(u"Done"_s, this);
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
    buttonRow->addWidget(doneButton);
    outerLayout->addLayout(buttonRow);
}

HelpDialog::~HelpDialog() = default;
