// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainwindow.h"

#include "accessibility.h"
#include "calculator.h"
#include "fixedsizeguard.h"
#include "focusindicator.h"
#include "helpdialog.h"
#include "theme.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct Captions {
    QString input;
    QString result1;
    QString result2;
};

// The result rows always show both unit conventions, so only the input
// caption depends on the units.
Captions captionsFor(MainWindow::Mode mode, bool ukUnits)
{
    if (mode == MainWindow::EAGFromHbA1c) {
        return {ukUnits ? u"Enter HbA1c below (mmol/mol)"_s : u"Enter HbA1c below (%)"_s,
                u"Calculated eAG (mg/dl)"_s, u"Calculated eAG (mmol/L)"_s};
    }
    return {ukUnits ? u"Enter eAG below (mmol/L)"_s : u"Enter eAG below (mg/dl)"_s,
            u"NGSP HbA1c (%)"_s, u"IFCC HbA1c (mmol/mol)"_s};
}

const QString transparentSheet = u"background: transparent;"_s;

// A figure on the card is read out as "caption: number": the caption is the
// label's accessible name and the number its description, which also tells a
// screen reader each time the number changes.
void showFigure(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleDescription(text);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // First, while the window has no children: new window flags re-parent
    // the window, which re-polishes every widget it holds.
    new FixedSizeGuard(this);
    // Start-up has already decoded this very image as the application icon;
    // sharing it saves a second decode of the 512-pixel image.
    const QIcon appIcon = QGuiApplication::windowIcon();
    setWindowIcon(appIcon.isNull() ? QIcon(u":/AppIcon-512.png"_s) : appIcon);
    auto *central = new QWidget(this);
    QMessageLogger().debug("MainWindow constructed");

    auto *mainLayout = new QVBoxLayout(central);
    mainLayout->setSpacing(16);
    mainLayout->setContentsMargins(16, 16, 16, 16);

    buildHelpCommands(central, mainLayout);
    buildCard(central, mainLayout);
    buildModeRow(central, mainLayout);
    buildOptionsRow(central, mainLayout);
    buildKeypad(central, mainLayout);

    setCentralWidget(central);
    setWindowTitle(u"Vireta"_s);

    updateResultLabels();
    updateDisplay();
    applyTheme();
    setFixedSize(445, 640);
    // Rings the focused control, here and in the help dialog, once the
    // keyboard moves focus.
    new FocusIndicator(this);
}

// The round "?" at the top right and the Help menu with its F1 item.
void MainWindow::buildHelpCommands(QWidget *central, QVBoxLayout *mainLayout)
{
    auto *topRow = new QHBoxLayout;
    topRow->addStretch();
    helpButton = new QPushButton(u"?"_s, central);
    helpButton->setObjectName(u"helpButton"_s);
    helpButton->setFixedSize(32, 32);
    helpButton->setToolTip(u"Help"_s);
    helpButton->setAccessibleName(u"Help"_s);
    QFont helpFont(u"DejaVu Sans"_s);
    helpFont.setPixelSize(18);
    helpFont.setBold(true);
    helpButton->setFont(helpFont);
    // Queued, so that whatever asked for help (a click, F1, a screen reader's
    // action) returns before the dialog's own event loop starts.
    connect(helpButton, &QPushButton::clicked, this, &MainWindow::showHelp, Qt::QueuedConnection);
    topRow->addWidget(helpButton);
    mainLayout->addLayout(topRow);

    QMenu *helpMenu = menuBar()->addMenu(u"Help"_s);
    QAction *helpAction = helpMenu->addAction(u"Help..."_s);
    helpAction->setShortcut(QKeySequence::HelpContents);
    connect(helpAction, &QAction::triggered, this, &MainWindow::showHelp, Qt::QueuedConnection);
}

// The card with the entry and the two result rows, each label wide enough
// for every text it will ever show.
void MainWindow::buildCard(QWidget *central, QVBoxLayout *mainLayout)
{
    displayCard = new QWidget(central);
    displayCard->setObjectName(u"displayCard"_s);
    auto *cardLayout = new QVBoxLayout(displayCard);
    cardLayout->setSpacing(10);
    cardLayout->setContentsMargins(16, 16, 16, 16);

    const auto addCardRow = [cardLayout](QLabel *caption, QLabel *value, int pixelSize, int weight) {
        QFont font = value->font();
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        value->setFont(font);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *row = new QHBoxLayout;
        row->addWidget(caption);
        row->addStretch();
        row->addWidget(value);
        cardLayout->addLayout(row);
    };
    const Captions captions = captionsFor(mode, ukUnits);
    inputCaption = new QLabel(captions.input, displayCard);
    inputValue = new QLabel(u"0"_s, displayCard);
    addCardRow(inputCaption, inputValue, 34, QFont::Bold);

    auto *gap = new QWidget(displayCard);
    gap->setFixedHeight(8);
    gap->setStyleSheet(transparentSheet);
    cardLayout->addWidget(gap);

    result1Caption = new QLabel(captions.result1, displayCard);
    result1Value = new QLabel(u"0"_s, displayCard);
    addCardRow(result1Caption, result1Value, 20, QFont::Medium);
    result2Caption = new QLabel(captions.result2, displayCard);
    result2Value = new QLabel(u"0"_s, displayCard);
    addCardRow(result2Caption, result2Value, 20, QFont::Medium);

    // Reserve room for every caption and for the widest keypad entry, so the
    // card does not change its layout as the texts change.
    const auto widestText = [](const QStringList &texts, const QFont &font) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString &text : texts)
            widest = qMax(widest, metrics.horizontalAdvance(text));
        return widest;
    };
    QStringList inputTexts, result1Texts, result2Texts;
    for (Mode m : {EAGFromHbA1c, HbA1cFromEAG}) {
        for (bool uk : {true, false}) {
            const Captions c = captionsFor(m, uk);
            inputTexts << c.input;
            result1Texts << c.result1;
            result2Texts << c.result2;
        }
    }
    inputCaption->setMinimumWidth(widestText(inputTexts, inputCaption->font()));
    result1Caption->setMinimumWidth(widestText(result1Texts, result1Caption->font()));
    result2Caption->setMinimumWidth(widestText(result2Texts, result2Caption->font()));
    const QString widestEntry = u"999.99"_s;
    const QFontMetrics entryMetrics(inputValue->font());
    const int spacesAdvance = entryMetrics.horizontalAdvance(u"   "_s);
    inputValue->setMinimumWidth(entryMetrics.horizontalAdvance(widestEntry) + spacesAdvance);
    result1Value->setMinimumWidth(QFontMetrics(result1Value->font()).horizontalAdvance(widestEntry)
                                  + spacesAdvance);
    result2Value->setMinimumWidth(result1Value->minimumWidth());

    mainLayout->addWidget(displayCard);
}

// "Calculation" and the two-button switch between the directions.
void MainWindow::buildModeRow(QWidget *central, QVBoxLayout *mainLayout)
{
    auto *modeRow = new QHBoxLayout;
    calculationLabel = new QLabel(u"Calculation"_s, central);
    modeRow->addWidget(calculationLabel);
    modeRow->addStretch();

    modeSegment = new QWidget(central);
    auto *segmentLayout = new QHBoxLayout(modeSegment);
    segmentLayout->setContentsMargins(2, 2, 2, 2);
    segmentLayout->setSpacing(2);
    calcEagButton = new QPushButton(u"Calculate eAG"_s, modeSegment);
    calcHbA1cButton = new QPushButton(u"Calculate HbA1c"_s, modeSegment);
    for (QPushButton *button : {calcEagButton, calcHbA1cButton}) {
        button->setCheckable(true);
        button->setFixedHeight(28);
    }
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    modeGroup->addButton(calcEagButton, EAGFromHbA1c);
    modeGroup->addButton(calcHbA1cButton, HbA1cFromEAG);
    calcHbA1cButton->setChecked(true);
    mode = HbA1cFromEAG;
    segmentLayout->addWidget(calcEagButton);
    segmentLayout->addWidget(calcHbA1cButton);
    connect(modeGroup, &QButtonGroup::idClicked, this, &MainWindow::modeChanged);
    // A button can also be checked without a click. A click (by mouse, key
    // or a screen reader's action) checks its button between its press and
    // its release, and runs modeChanged itself once released.
    connect(modeGroup, &QButtonGroup::idToggled, this, &MainWindow::modeToggled);
    connect(modeGroup, &QButtonGroup::idPressed, this, &MainWindow::modePressed);
    connect(modeGroup, &QButtonGroup::idReleased, this, &MainWindow::modeReleased);
    keepTabStopOnCheckedMode();
    Accessibility::presentAsRadioGroup(modeGroup, u"Calculation"_s);
    modeRow->addWidget(modeSegment);
    mainLayout->addLayout(modeRow);
}

// "UK (IFCC)" at the left and "Dark Mode" at the right.
void MainWindow::buildOptionsRow(QWidget *central, QVBoxLayout *mainLayout)
{
    auto *optionsRow = new QHBoxLayout;
    ukCheck = new QCheckBox(u"UK (IFCC)"_s, central);
    connect(ukCheck, &QCheckBox::toggled, this, &MainWindow::toggleUKUS);
    optionsRow->addWidget(ukCheck);
    optionsRow->addStretch();
    darkCheck = new QCheckBox(u"Dark Mode"_s, central);
    darkCheck->setChecked(Theme::isDark());
    darkCheck->setToolTip(u"Toggle light/dark theme"_s);
    // Connected only now, so that taking the stored state writes nothing back.
    connect(darkCheck, &QCheckBox::toggled, this, &MainWindow::toggleTheme);
    optionsRow->addWidget(darkCheck);
    mainLayout->addLayout(optionsRow);
}

// Four rows of four cells: eleven entry keys, C, the erase key and "=".
void MainWindow::buildKeypad(QWidget *central, QVBoxLayout *mainLayout)
{
    keypadGrid = new QGridLayout;
    keypadGrid->setHorizontalSpacing(10);
    keypadGrid->setVerticalSpacing(10);
    const auto makeKey = [this, central](const QString &text, bool isFunction, bool isEquals) {
        auto *key = new QPushButton(text, central);
        key->setFixedSize(70, 54);
        QFont font = key->font();
        font.setPixelSize(16);
        font.setWeight(QFont::Medium);
        key->setFont(font);
        if (isEquals)
            equalsButton = key;
        else if (isFunction)
            functionButtons.append(key);
        else
            digitButtons.append(key);
        return key;
    };
    enum KeyKind { Digit, Function, Equals };
    struct KeyDef {
        QString text;
        KeyKind kind;
        void (MainWindow::*slot)();
        QString spokenName = {}; // for keys that show a symbol
    };
    // Row by row, left to right, four keys a row.
    const KeyDef keys[] = {
        {u"7"_s, Digit, &MainWindow::digitPressed},
        {u"8"_s, Digit, &MainWindow::digitPressed},
        {u"9"_s, Digit, &MainWindow::digitPressed},
        {u"C"_s, Function, &MainWindow::clearPressed, u"Clear"_s},
        {u"4"_s, Digit, &MainWindow::digitPressed},
        {u"5"_s, Digit, &MainWindow::digitPressed},
        {u"6"_s, Digit, &MainWindow::digitPressed},
        {u"\u232B"_s, Function, &MainWindow::backspacePressed, u"Backspace"_s},
        {u"1"_s, Digit, &MainWindow::digitPressed},
        {u"2"_s, Digit, &MainWindow::digitPressed},
        {u"3"_s, Digit, &MainWindow::digitPressed},
        {u"="_s, Equals, &MainWindow::equalsPressed, u"Calculate"_s},
        {u"0"_s, Digit, &MainWindow::digitPressed},
        {u"."_s, Digit, &MainWindow::dotPressed, u"Decimal point"_s},
    };
    int cell = 0;
    for (const KeyDef &def : keys) {
        QPushButton *key = makeKey(def.text, def.kind == Function, def.kind == Equals);
        // Without a glyph for the erase sign the key would be blank.
        if (def.slot == &MainWindow::backspacePressed
            && (key->text().isEmpty() || key->fontMetrics().horizontalAdvance(def.text) == 0)) {
            key->setText(u"<-"_s);
            QFont font = key->font();
            font.setPixelSize(14);
            key->setFont(font);
        }
        if (!def.spokenName.isEmpty())
            key->setAccessibleName(def.spokenName);
        connect(key, &QPushButton::clicked, this, def.slot);
        keypadGrid->addWidget(key, cell / 4, cell % 4);
        ++cell;
    }
    // Two empty cells keep the bottom row four keys wide.
    for (int column : {2, 3}) {
        auto *blank = new QWidget(central);
        blank->setFixedSize(70, 54);
        blank->setStyleSheet(transparentSheet);
        keypadGrid->addWidget(blank, 3, column);
    }

    auto *keypadHolder = new QWidget(central);
    auto *holderLayout = new QHBoxLayout(keypadHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addLayout(keypadGrid);
    holderLayout->setAlignment(keypadGrid, Qt::AlignHCenter);
    mainLayout->addWidget(keypadHolder);
}

MainWindow::~MainWindow() = default;

void MainWindow::digitPressed()
{
    auto *key = qobject_cast<QPushButton *>(sender());
    if (!key)
        return;
    const QString digit = key->text();
    if (digit == u".") {
        dotPressed();
        return;
    }
    if (digit == u"=") {
        equalsPressed();
        return;
    }
    if (resultShown) {
        entry.clear();
        resultShown = false;
    }
    // At most three digits before the point and two after it.
    if (entry.contains(u'.')) {
        const QStringList parts = entry.split(u'.', Qt::KeepEmptyParts);
        if (parts.size() >= 2 && parts.last().size() >= 2)
            return;
    } else if (entry.size() > 2) {
        return;
    }
    if (entry == u"0")
        entry = digit;
    else
        entry += digit;
    updateDisplay();
    speak(inputValue->text());
}

void MainWindow::dotPressed()
{
    if (resultShown) {
        entry.clear();
        resultShown = false;
    }
    if (entry.isEmpty())
        entry = u"0."_s;
    else if (!entry.contains(u'.'))
        entry += u'.';
    updateDisplay();
    speak(inputValue->text());
}

void MainWindow::backspacePressed()
{
    if (!entry.isEmpty())
        entry.chop(1);
    resultShown = false;
    updateDisplay();
    speak(inputValue->text());
}

void MainWindow::clearPressed()
{
    entry.clear();
    resultShown = false;
    updateDisplay();
    speak(inputValue->text());
}

void MainWindow::equalsPressed()
{
    if (entry.isEmpty())
        return;
    const double value = parseInput();
    if (value <= 0)
        return;

    const Calculator::Unit unit = ukUnits ? Calculator::UK : Calculator::US;
    const Calculator::Figures figures =
        mode == EAGFromHbA1c ? Calculator::eAGFigures(value, unit) : Calculator::hbA1cFigures(value, unit);
    showFigure(result1Value, formatResult(figures.us));
    showFigure(result2Value, formatResult(figures.uk));
    resultShown = true;
    updateDisplay();
    speak(spokenResults());
}

// Fixed-point with two decimals in the C locale, whatever the user's locale.
QString MainWindow::formatResult(double value)
{
    return u"%1"_s.arg(value, 0, 'f', 2);
}

double MainWindow::parseInput() const
{
    bool ok = false;
    const double value = entry.toDouble(&ok);
    return ok ? value : 0.0;
}

void MainWindow::updateDisplay()
{
    showFigure(inputValue, entry.isEmpty() ? u"0"_s : entry);
    if (!resultShown) {
        showFigure(result1Value, u"0"_s);
        showFigure(result2Value, u"0"_s);
    }
}

void MainWindow::modeChanged(int id)
{
    mode = id != 0 ? HbA1cFromEAG : EAGFromHbA1c;
    resultShown = false;
    updateResultLabels();
    updateDisplay();
    speak(spokenCard());
}

// However the checked button changed, the mode follows it as after a click;
// within a click, the click's own modeChanged follows it.
void MainWindow::modeToggled(int id, bool checked)
{
    if (!checked)
        return;
    keepTabStopOnCheckedMode();
    if (id != mode && !modeButtonDown)
        modeChanged(id);
}

void MainWindow::modePressed()
{
    modeButtonDown = true;
}

void MainWindow::modeReleased()
{
    modeButtonDown = false;
}

// Tab and Shift+Tab enter the mode group on its checked button, and the arrow
// keys move within it, as in a group of radio buttons. Qt moves the tab stop
// only to a button that takes the focus, so a group that starts checked, or a
// button checked without focus, would leave it on another.
void MainWindow::keepTabStopOnCheckedMode()
{
    const auto buttons = modeGroup->buttons();
    for (QAbstractButton *button : buttons) {
        const Qt::FocusPolicy policy = button->focusPolicy();
        button->setFocusPolicy(button->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                   : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

void MainWindow::toggleUKUS()
{
    const bool toUK = ukCheck->isChecked();
    if (toUK == ukUnits)
        return;

    const double value = parseInput();
    if (entry.isEmpty() || value <= 0) {
        ukUnits = toUK;
        resultShown = false;
        updateResultLabels();
        updateDisplay();
        speak(spokenCard());
        return;
    }

    double converted = 0;
    if (mode == EAGFromHbA1c)
        converted = toUK ? Calculator::percentToMmolMol(value) : Calculator::mmolMolToPercent(value);
    else
        converted = toUK ? Calculator::mgDlToMmolL(value) : Calculator::mmolLToMgDl(value);
    entry = QString::number(converted, 'f', 2);
    ukUnits = toUK;
    updateResultLabels();

    if (resultShown && parseInput() > 0) {
        equalsPressed();
    } else {
        // A converted entry of zero or less has no result; never leave the
        // previous entry's results beside it.
        resultShown = false;
        updateDisplay();
    }
    speak(spokenCard());
}

void MainWindow::updateResultLabels()
{
    const Captions captions = captionsFor(mode, ukUnits);
    inputCaption->setText(captions.input);
    result1Caption->setText(captions.result1);
    result2Caption->setText(captions.result2);
    inputValue->setAccessibleName(captions.input);
    result1Value->setAccessibleName(captions.result1);
    result2Value->setAccessibleName(captions.result2);
}

void MainWindow::applyTheme()
{
    const Theme::Colors c = Theme::colors();

    helpButton->setStyleSheet(
        u"#helpButton { border-radius: 16px; border: 1px solid %1; background-color: %2; color: %3; padding: 0px; }"
        "#helpButton:pressed { background-color: %4; }"
        "#helpButton:hover { border-color: %5; }"_s
            .arg(c.helpBorder, c.helpBackground, c.accent, c.helpPressedBackground, c.accent));
    displayCard->setStyleSheet(
        u"#displayCard { background-color: %1; border-radius: 16px; } QLabel { background: transparent; }"_s
            .arg(c.cardBackground));

    const QString smallCaption = u"color: %1; font-size: 13px;"_s;
    const QString textColour = u"color: %1;"_s;
    inputCaption->setStyleSheet(smallCaption.arg(c.secondaryText));
    inputValue->setStyleSheet(u"color: %1; font-size: 34px; font-weight: bold;"_s.arg(c.primaryText));
    result1Caption->setStyleSheet(textColour.arg(c.secondaryText));
    result2Caption->setStyleSheet(textColour.arg(c.secondaryText));
    result1Value->setStyleSheet(textColour.arg(c.primaryText));
    result2Value->setStyleSheet(textColour.arg(c.primaryText));
    calculationLabel->setStyleSheet(smallCaption.arg(c.primaryText));

    modeSegment->setStyleSheet(u"background: %1; border-radius: 8px;"_s.arg(c.digitKeyBackground));
    const QString modeButtonSheet =
        u"QPushButton { border: none; border-radius: 6px; padding: 4px 12px; background: transparent; }"
        "QPushButton:checked { background: %1; color: white; }"_s.arg(c.accent);
    calcEagButton->setStyleSheet(modeButtonSheet);
    calcHbA1cButton->setStyleSheet(modeButtonSheet);

    const QString keySheet =
        u"QPushButton { background: %1; color: %2; border-radius: 14px; border: none; }"
        "QPushButton:pressed { background: %3; }"_s;
    for (QPushButton *key : std::as_const(digitButtons))
        key->setStyleSheet(keySheet.arg(c.digitKeyBackground, c.primaryText, c.keyPressedBackground));
    for (QPushButton *key : std::as_const(functionButtons))
        key->setStyleSheet(keySheet.arg(c.functionKeyBackground, c.primaryText, c.keyPressedBackground));
    if (equalsButton) {
        equalsButton->setStyleSheet(
            u"QPushButton { background: %1; color: white; border-radius: 14px; border: none; }"
            "QPushButton:pressed { background: %2; }"_s.arg(c.accent, c.keyPressedBackground));
    }
}

void MainWindow::toggleTheme()
{
    Theme::setDark(darkCheck->isChecked());
    Theme::apply(qApp);
    applyTheme();
}

void MainWindow::showHelp()
{
    // A screen reader can still trigger the menu item while help is open.
    if (findChild<HelpDialog *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    HelpDialog dialog(this);
    dialog.exec();
}

// What a screen reader hears after a change: the entry alone after a key, the
// results after "=", and the caption with everything on the card after a
// switch of mode or units.
void MainWindow::speak(const QString &message)
{
    if (!announcer)
        announcer = new Announcer(centralWidget());
    announcer->say(message);
}

QString MainWindow::spokenResults() const
{
    return u"%1 %2, %3 %4"_s.arg(result1Caption->text(), result1Value->text(), result2Caption->text(),
                                 result2Value->text());
}

QString MainWindow::spokenCard() const
{
    const QString entryLine = u"%1 %2"_s.arg(inputCaption->text(), inputValue->text());
    return resultShown ? entryLine + u", "_s + spokenResults() : entryLine;
}
