#pragma once

#include <QDialog>

class qtRdm;

// QML editor of a card's configuration (shown with Ctrl+Q).
class QmlConfig : public QDialog
{
    Q_OBJECT

public:
    explicit QmlConfig(QWidget *parent = nullptr);
    ~QmlConfig() override;

    // Re-applies the dialog's texts after a language change.
    void retranslate();

    // The main window's RDM transport, shared by both configuration editors (not owned).
    void setRdm(qtRdm *rdm) { m_rdm = rdm; }
    qtRdm *rdm() const { return m_rdm; }

signals:
    void sendPotar(int num, int val);

private:
    qtRdm *m_rdm = nullptr;
};
