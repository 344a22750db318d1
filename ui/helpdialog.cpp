#include "helpdialog.h"

HelpDialog::HelpDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Help"));
}

HelpDialog::~HelpDialog() = default;
