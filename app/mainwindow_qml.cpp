// The main window's side of the QML configuration dialog: the links it is given, opening it for a card, and the
// list image it asks for. Both configuration dialogs report here what they wrote, so the card's row follows.
#include "mainwindow.h"

#include "configdialog.h"
#include "qmlconfig.h"
#include "usbcomm.h"

void MainWindow::wireQmlConfig()
{
    m_qmlConfig->setSerialLink(m_usb);
    m_qmlConfig->setPrompts(m_prompts);
    connect(m_qmlConfig, &QmlConfig::getList, this, &MainWindow::getListFromQML);
    connect(m_qmlConfig, &QmlConfig::sendPotar, this, &MainWindow::setPotar);
    connect(m_qmlConfig, &QmlConfig::configWritten, this,
            [this](quint64 uid, const QByteArray &json) { refreshRowAfterWrite(uid, true, json); });
    connect(m_configDialog, &configDialog::configWritten, this, &MainWindow::refreshRowAfterWrite);
}

void MainWindow::showQmlConfig(quint64 uid, int model, const QString &version, bool startRead, const QString &label)
{
    m_qmlConfig->setUid(uid);
    m_qmlConfig->setCardLabel(label);
    m_qmlConfig->setModele(model);
    m_qmlConfig->setVersion(version);
    m_qmlConfig->show();
    if (startRead)
        m_qmlConfig->readConfig();
}

void MainWindow::getListFromQML()
{
    const QByteArray image = listImageForCard(nullptr);
    if (!image.isEmpty())
        m_qmlConfig->sendList(image);
}
