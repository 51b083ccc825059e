#include "graphicdialog.h"

graphicDialog::graphicDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Dialog"));
    resize(288, 402);
}

graphicDialog::~graphicDialog() = default;
