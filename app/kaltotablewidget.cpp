#include "kaltotablewidget.h"

#include "clipboardformats.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMap>
#include <QStringList>
#include <QVariant>

namespace {

// Item-view data may come from any program. It is dropped only when it decodes cleanly into cells whose row and
// column numbers are plausible table coordinates (the standard drop computes with them unchecked).
constexpr int kLargestCoordinate = 1 << 20;

bool usableItemData(const QByteArray &encoded)
{
    QDataStream stream(encoded);
    int cells = 0;
    while (!stream.atEnd()) {
        int row = -1;
        int column = -1;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok || row < 0 || column < 0 || row > kLargestCoordinate
            || column > kLargestCoordinate)
            return false;
        ++cells;
    }
    return cells > 0;
}

} // namespace

const QString kaltoTableWidget::kItemViewFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

int kaltoTableWidget::s_dragRow = -1;

kaltoTableWidget::kaltoTableWidget(QWidget *parent)
    : QTableWidget(0, 4, parent)
{
    setObjectName(QStringLiteral("memoiresTableWidget"));
    retranslate();
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropOverwriteMode(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::DragDrop);
    // An editor committing its text is the operator's own edit; cells filled by the program never pass here.
    connect(itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] { emit memoriesEdited(); });
}

void kaltoTableWidget::retranslate()
{
    // The same words as the library table's headers of the main window's form.
    setHorizontalHeaderLabels({QCoreApplication::translate("MainWindow", "Nom"),
                               QCoreApplication::translate("MainWindow", "Tps"), QStringLiteral("Dmx"),
                               QStringLiteral("...")});
}

kaltoTableWidget::~kaltoTableWidget() = default;

int kaltoTableWidget::lastDragRow()
{
    return s_dragRow;
}

void kaltoTableWidget::insertMemory(int row, const QString &nom, const QString &tps, const QString &dmx)
{
    row = qBound(0, row, rowCount());
    insertRow(row);
    setItem(row, NomColumn, new QTableWidgetItem(nom));
    setItem(row, TpsColumn, new QTableWidgetItem(tps));
    auto *values = new QTableWidgetItem(dmx);
    values->setFlags(values->flags() & ~Qt::ItemIsEditable);
    setItem(row, DmxColumn, values);
}

void kaltoTableWidget::dragEnterEvent(QDragEnterEvent *event)
{
    qDebug().noquote().nospace() << "(1 drag enter event) " << event->source();
    const QMimeData *data = event->mimeData();
    if (data && data->hasFormat(kItemViewFormat)) {
        qDebug().noquote() << "From tableWidget";
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (data && data->hasFormat(QStringLiteral("text/plain"))) {
        qDebug().noquote() << "has text" << data->text().simplified();
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void kaltoTableWidget::dragMoveEvent(QDragMoveEvent *event)
{
    const QTableWidgetItem *under = itemAt(event->posF().toPoint());
    const int row = under ? under->row() : -1;
    if (row != s_dragRow) {
        s_dragRow = row;
        qDebug().noquote().nospace() << "row = " << row;
    }
    event->accept();
}

void kaltoTableWidget::dropEvent(QDropEvent *event)
{
    qDebug().noquote() << "6 (drop event)\n";
    const QMimeData *data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    if (data->hasFormat(kItemViewFormat)) {
        if (!usableItemData(data->data(kItemViewFormat))) {
            event->ignore();
            return;
        }
        const QTableWidgetItem *under = itemAt(event->posF().toPoint());
        if (under) {
            const int row = under->row();
            dropItemData(data, event->proposedAction(), row);
            qDebug().noquote().nospace() << "QtableWidget ligne " << row;
            emit refreshTables(row);
            selectRow(row);
            emit memoriesEdited();
        } else {
            const int row = rowCount();
            insertMemory(row, QString(), QString(), QString());
            dropItemData(data, event->proposedAction(), row);
            emit refreshTables(row);
            selectRow(row);
            emit memoriesEdited();
        }
        event->acceptProposedAction();
    } else if (data->hasFormat(QStringLiteral("text/plain"))) {
        dropText(event);
    } else {
        event->ignore();
    }
}

void kaltoTableWidget::dropItemData(const QMimeData *data, Qt::DropAction action, int row)
{
    // The table model's own drop onto an item overwrites the cells from that item on and never creates rows, so
    // the rows dragged past the end of the table are cut off. (A drop between items would insert rows instead.)
    auto *tableModel = static_cast<QAbstractTableModel *>(model());
    tableModel->QAbstractTableModel::dropMimeData(data, action, -1, -1, tableModel->index(row, NomColumn));
}

void kaltoTableWidget::dropText(QDropEvent *event)
{
    const QString text = event->mimeData()->text();
    qDebug().noquote() << "has text" << text.simplified();
    int fieldCount = 0;
    const QVector<clipfmt::Memory> memories = clipfmt::parseDroppedText(text, &fieldCount);
    qDebug().noquote().nospace() << "nbr d'éléments " << fieldCount;
    if (memories.isEmpty()) {
        event->ignore();
        return;
    }
    const QTableWidgetItem *under = itemAt(event->posF().toPoint());
    int row = rowCount();
    if (under) {
        row = under->row();
        selectRow(row);
    }
    for (const clipfmt::Memory &memory : memories)
        insertMemory(row++, memory.nom, memory.tps, memory.dmx);
    event->acceptProposedAction();
    emit memoriesEdited();
}
