// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

class Announcer;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The calculation direction; each value is the id of the mode button that selects it.
    enum Mode : qint32 {
        EAGFromHbA1c = 0, // HbA1c entered, eAG shown
        HbA1cFromEAG = 1, // eAG entered, HbA1c shown
    };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // A result figure as the card shows it and a screen reader speaks it.
    static QString formatResult(double value);

private slots:
    void digitPressed();
    void dotPressed();
    void backspacePressed();
    void clearPressed();
    void equalsPressed();
    void modeChanged(int id);
    void modeToggled(int id, bool checked);
    void modePressed();
    void modeReleased();
    void toggleUKUS();
    void toggleTheme();
    void showHelp();

private:
    void buildHelpCommands(QWidget *central, QVBoxLayout *mainLayout);
    void buildCard(QWidget *central, QVBoxLayout *mainLayout);
    void buildModeRow(QWidget *central, QVBoxLayout *mainLayout);
    void buildOptionsRow(QWidget *central, QVBoxLayout *mainLayout);
    void buildKeypad(QWidget *central, QVBoxLayout *mainLayout);

    double parseInput() const;
    void updateDisplay();
    void updateResultLabels();
    void applyTheme();
    void keepTabStopOnCheckedMode();
    void speak(const QString &message);
    QString spokenResults() const;
    QString spokenCard() const;

    QString entry;
    Mode mode = HbA1cFromEAG;
    bool ukUnits = false;
    bool resultShown = false;
    bool modeButtonDown = false; // a mode button is pressed and not yet released

    QGridLayout *keypadGrid = nullptr;
    QPushButton *calcEagButton = nullptr;
    QPushButton *calcHbA1cButton = nullptr;
    QButtonGroup *modeGroup = nullptr;
    QCheckBox *ukCheck = nullptr;
    QCheckBox *darkCheck = nullptr;
    QPushButton *helpButton = nullptr;
    QWidget *modeSegment = nullptr;
    QLabel *calculationLabel = nullptr;
    QLabel *inputCaption = nullptr;
    QLabel *inputValue = nullptr;
    QLabel *result1Caption = nullptr;
    QLabel *result1Value = nullptr;
    QLabel *result2Caption = nullptr;
    QLabel *result2Value = nullptr;
    QWidget *displayCard = nullptr;
    QList<QPushButton *> digitButtons;
    QList<QPushButton *> functionButtons;
    QPushButton *equalsButton = nullptr;
    Announcer *announcer = nullptr;
};
