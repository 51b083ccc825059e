#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class helpDialog;
}

// The documentation window.
class helpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit helpDialog(QWidget *parent = nullptr);
    ~helpDialog() override;

private:
    std::unique_ptr<Ui::helpDialog> ui;
};
