#include "helpdialog.h"

#include "ui_helpdialog.h"

helpDialog::helpDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::helpDialog)
{
    ui->setupUi(this);
}

helpDialog::~helpDialog() = default;
