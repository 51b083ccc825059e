#include "qmlconfig.h"

QmlConfig::QmlConfig(QWidget *parent)
    : QDialog(parent)
{
    retranslate();
}

QmlConfig::~QmlConfig() = default;

void QmlConfig::retranslate()
{
    setWindowTitle(tr("Configuration"));
}
