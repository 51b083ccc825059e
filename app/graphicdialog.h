#pragma once

#include <QDialog>

// The channel 9/10/14 modulation dialog (Ctrl+G); it sends its channel values to the main window.
class graphicDialog : public QDialog
{
    Q_OBJECT

public:
    explicit graphicDialog(QWidget *parent = nullptr);
    ~graphicDialog() override;

signals:
    void sendPotar(int num, int val);
};
