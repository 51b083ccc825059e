#pragma once

#include <QDialog>

class qtRdm;

// Widget editor of a card's configuration (shown with Ctrl+E).
class configDialog : public QDialog
{
    Q_OBJECT

public:
    explicit configDialog(QWidget *parent = nullptr);
    ~configDialog() override;

    // Re-applies the dialog's texts after a language change.
    void retranslate();

    // The main window's RDM transport, shared by both configuration editors (not owned).
    void setRdm(qtRdm *rdm) { m_rdm = rdm; }
    qtRdm *rdm() const { return m_rdm; }

private:
    qtRdm *m_rdm = nullptr;
};
