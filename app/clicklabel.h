#pragma once

#include <QLabel>

class QMouseEvent;

// A label that reports clicks: the channel panel's value labels (a double click on channel 4's value reverses
// the direction of travel).
class clickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit clickLabel(const QString &text = QString(), QWidget *parent = nullptr);
    ~clickLabel() override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
