/*
 * Fills the list of kept configurations once, while the dialog is built, and afterwards reacts to
 * clicks alone. Selecting a row switches the write button, and pressing it passes that row's path,
 * time and name on through a signal. The dialog itself writes nothing and stays open, so several
 * requests can follow one another.
 */
#include "cardhistorydialog.h"

#include "cardhistory.h"
#include "cardrecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CardHistoryDialog::CardHistoryDialog(quint64 uid, const QString &label, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cardHistoryDialog"));
    setWindowTitle(tr("Historique de la carte %1 %2").arg(uidText(uid), label).trimmed());
    auto *layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Date"), tr("Nom"), tr("Adresse"), tr("Leds")});
    const QList<cardhistory::Version> versions = cardhistory::versions(uid);
    // Walks the list backwards because tree items are appended: the last version becomes the top
    // row.
    for (int i = versions.size() - 1; i >= 0; --i) { // newest first
        const cardhistory::Version &v = versions.at(i);
        auto *item = new QTreeWidgetItem(m_list, {v.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                  v.readable ? v.name : tr("(illisible)"),
                                                  v.readable ? QString::number(v.address) : QString(),
                                                  v.readable ? QString::number(v.totalLeds) : QString()});
        // The path travels hidden in the first column, so the write button needs no second lookup
        // by date or name.
        item->setData(0, Qt::UserRole, v.path);
        // An unreadable version stays listed, so the operator knows it exists, but it cannot be
        // picked.
        item->setDisabled(!v.readable);
    }
    // Done after the rows exist, since the widths come from their contents.
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    layout->addWidget(m_list);
    auto *empty = new QLabel(tr("Aucune configuration conservée pour cette carte."), this);
    empty->setObjectName(QStringLiteral("historyEmptyLabel"));
    empty->setVisible(versions.isEmpty());
    layout->addWidget(empty);
    auto *buttons = new QHBoxLayout;
    m_write = new QPushButton(tr("Écrire dans la carte"), this);
    m_write->setObjectName(QStringLiteral("historyWriteButton"));
    m_write->setEnabled(false);
    auto *close = new QPushButton(tr("Fermer"), this);
    buttons->addStretch();
    buttons->addWidget(m_write);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
        m_write->setEnabled(!selected.isEmpty() && !selected.first()->isDisabled());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_write, &QPushButton::clicked, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
        // With no row selected there is no path to send.
        if (selected.isEmpty())
            return;
        const QTreeWidgetItem *item = selected.first();
        emit writeRequested(item->data(0, Qt::UserRole).toString(), item->text(0), item->text(1));
    });
    resize(520, 360);
}
