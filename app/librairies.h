#pragma once

#include <QDialog>
#include <QComboBox>
#include <QPointer>
#include <QTableWidget>

// The read-only libraries of ready-made memories, shown in the main window's dock. The dialog itself is never
// shown: it fills the dock's combo box and table that the main window hands over.
class Librairies : public QDialog
{
    Q_OBJECT

public:
    Librairies(QComboBox *nameComboBox, QTableWidget *table, QWidget *parent = nullptr);
    ~Librairies() override;

    QComboBox *nameComboBox() const { return m_nameComboBox; }
    QTableWidget *table() const { return m_table; }

private:
    QPointer<QComboBox> m_nameComboBox;
    QPointer<QTableWidget> m_table;
};
