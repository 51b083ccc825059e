#pragma once

#include <QDialog>

// Widget editor of a card's configuration (shown with Ctrl+E).
class configDialog : public QDialog
{
    Q_OBJECT

public:
    explicit configDialog(QWidget *parent = nullptr);
    ~configDialog() override;

    // Re-applies the dialog's texts after a language change.
    void retranslate();
};
