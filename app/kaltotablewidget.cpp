#include "kaltotablewidget.h"

#include <QStringList>

kaltoTableWidget::kaltoTableWidget(QWidget *parent)
    : QTableWidget(0, 4, parent)
{
    setObjectName(QStringLiteral("memoiresTableWidget"));
    setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Tps"), QStringLiteral("Dmx"),
                               QStringLiteral("...")});
}

kaltoTableWidget::~kaltoTableWidget() = default;
