#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class helpDialog;
}

class QUrl;

// The documentation window: the compiled-in page ":/text/doc.html" (effect families, channels 1 to 8).
class helpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit helpDialog(QWidget *parent = nullptr);
    ~helpDialog() override;

private slots:
    void on_textBrowser_anchorClicked(const QUrl &link);

private:
    std::unique_ptr<Ui::helpDialog> ui;
};
