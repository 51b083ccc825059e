#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class helpDialog;
}

class QUrl;

// The documentation window: the compiled-in page (effect families, channels 1 to 8), ":/text/doc.html" in French
// and ":/text/doc_en.html" in English.
class helpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit helpDialog(QWidget *parent = nullptr);
    ~helpDialog() override;

    // Shows the page of the language in use (the main window calls it at every language switch).
    void setEnglish(bool english);
    bool english() const { return m_english; }

private slots:
    void on_textBrowser_anchorClicked(const QUrl &link);

private:
    std::unique_ptr<Ui::helpDialog> ui;
    bool m_english = false;
};
