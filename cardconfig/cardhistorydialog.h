#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

// "Historique…" of a card: the configurations kept for it (time, name, address, LEDs; newest first) and a button
// asking to write the chosen one back. The caller asks the operator and writes (writeRequested).
class CardHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    CardHistoryDialog(quint64 uid, const QString &label, QWidget *parent = nullptr);

signals:
    // The kept file `path`, shown as `time` and `name`.
    void writeRequested(const QString &path, const QString &time, const QString &name);

private:
    QTreeWidget *m_list = nullptr;
    QPushButton *m_write = nullptr;
};
