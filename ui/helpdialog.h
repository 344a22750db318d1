#pragma once

#include <QDialog>

// The modal help: usage notes, terms, formulas and background text.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget *parent = nullptr);
    ~HelpDialog() override;
};
