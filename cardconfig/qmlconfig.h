#pragma once

#include <QDialog>

// QML editor of a card's configuration (shown with Ctrl+Q).
class QmlConfig : public QDialog
{
    Q_OBJECT

public:
    explicit QmlConfig(QWidget *parent = nullptr);
    ~QmlConfig() override;

    // Re-applies the dialog's texts after a language change.
    void retranslate();

signals:
    void sendPotar(int num, int val);
};
