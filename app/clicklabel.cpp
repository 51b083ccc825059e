/*
 * Emits a signal for a mouse press or double click before QLabel handles it; a double click emits
 * clicked() first.
 */
#include "clicklabel.h"

#include <QMouseEvent>

clickLabel::clickLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

clickLabel::~clickLabel() = default;

void clickLabel::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

void clickLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}
