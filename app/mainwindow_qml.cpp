// The main window's side of the QML configuration dialog: opening it for a card, and the lists it sends.
#include "mainwindow.h"

#include "qmlconfig.h"

void MainWindow::wireQmlConfig()
{
}

void MainWindow::showQmlConfig(quint64 uid, int model, const QString &version, bool startRead)
{
    Q_UNUSED(uid)
    Q_UNUSED(model)
    Q_UNUSED(version)
    Q_UNUSED(startRead)
    m_qmlConfig->show();
}

void MainWindow::getListFromQML()
{
    int lines = 0;
    listImageForCard(&lines);
}
