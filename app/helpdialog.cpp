#include "helpdialog.h"

#include "ui_helpdialog.h"

#include <QDebug>
#include <QUrl>

helpDialog::helpDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::helpDialog)
{
    ui->setupUi(this);
}

helpDialog::~helpDialog() = default;

void helpDialog::on_textBrowser_anchorClicked(const QUrl &link)
{
    // The browser itself follows the link inside the page.
    qDebug().noquote() << "lien" << link.toString();
}
