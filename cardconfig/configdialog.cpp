#include "configdialog.h"

configDialog::configDialog(QWidget *parent)
    : QDialog(parent)
{
    retranslate();
}

configDialog::~configDialog() = default;

void configDialog::retranslate()
{
    setWindowTitle(tr("Configuration"));
}
