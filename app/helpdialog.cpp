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

void helpDialog::setEnglish(bool english)
{
    ui->retranslateUi(this);
    if (english == m_english)
        return;
    m_english = english;
    // A new source reloads the page from its top; the same one is left where the reader is.
    ui->textBrowser->setSource(QUrl(english ? QStringLiteral("qrc:/text/doc_en.html")
                                            : QStringLiteral("qrc:/text/doc.html")));
}

void helpDialog::on_textBrowser_anchorClicked(const QUrl &link)
{
    // The browser itself follows the link inside the page.
    qDebug().noquote() << "lien" << link.toString();
}
