/*
 * Applies the operator's drops and cell edits to the memory table and reports them together with
 * the rows as they were before. Item-view data overwrites existing rows from the drop row on,
 * while plain text inserts new ones. The edit and drop paths share one order: take a snapshot with
 * memoryRows, change the table, then emit memoriesEdited, so a listener finds the table in its
 * final state. insertMemory does not emit that signal itself, which leaves its callers to decide
 * what counts as one change.
 */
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
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

// Item-view data may come from any program. It is dropped only when it decodes cleanly into cells whose row and
// column numbers are plausible table coordinates (the standard drop computes with them unchecked).
constexpr int kLargestCoordinate = 1 << 20;

// Reads the data the way item views encode it, one row, column and role map per cell, without
// touching the table. Empty data holds no cell and is refused.
bool usableItemData(const QByteArray &encoded)
{
    QDataStream stream(encoded);
    int cells = 0;
    while (!stream.atEnd()) {
        int row = -1;
        int column = -1;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        // A cell cut short sets the stream status, so truncated data fails here instead of passing
        // with default values.
        if (stream.status() != QDataStream::Ok || row < 0 || column < 0 || row > kLargestCoordinate
            || column > kLargestCoordinate)
            return false;
        ++cells;
    }
    return cells > 0;
}

// Rows dragged out of a memory table: "<process id> <table> <row> <row> ...". Only the table of this process that
// started the drag takes them away on a move.
const QString kOwnRowsFormat = QStringLiteral("application/x-glintrow-memory-rows");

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
    // With overwriting off, Qt removes the source rows after a drag that ends as a move, instead
    // of blanking their cells. dropEvent therefore has to control which action the source sees.
    setDragDropOverwriteMode(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::DragDrop);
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
    // Out-of-range rows are clamped rather than refused: -3 inserts at the top, and anything past
    // the end appends.
    row = qBound(0, row, rowCount());
    insertRow(row);
    setItem(row, NomColumn, new QTableWidgetItem(nom));
    setItem(row, TpsColumn, new QTableWidgetItem(tps));
    auto *values = new QTableWidgetItem(dmx);
    values->setFlags(values->flags() & ~Qt::ItemIsEditable);
    // The table takes ownership of the items. The fourth column gets none, so code reading cells
    // must expect a null item.
    setItem(row, DmxColumn, values);
}

QVector<showdoc::MemoryRow> kaltoTableWidget::memoryRows() const
{
    QVector<showdoc::MemoryRow> rows;
    rows.reserve(rowCount());
    // A cell without an item reads as an empty text, so each row yields a complete entry.
    auto text = [this](int row, int column) {
        const QTableWidgetItem *cell = item(row, column);
        return cell ? cell->text() : QString();
    };
    for (int row = 0; row < rowCount(); ++row)
        rows.append({text(row, NomColumn), text(row, TpsColumn), text(row, DmxColumn)});
    return rows;
}

void kaltoTableWidget::commitData(QWidget *editor)
{
    // The base class writes the editor's text into the cell, so the old texts must be copied
    // first. Comparing both copies then shows which row changed; an edit that leaves the text as
    // it was emits nothing.
    const QVector<showdoc::MemoryRow> before = memoryRows();
    QTableWidget::commitData(editor);
    const QVector<showdoc::MemoryRow> after = memoryRows();
    for (int row = 0; row < before.size() && row < after.size(); ++row) {
        const showdoc::MemoryRow &was = before.at(row);
        const showdoc::MemoryRow &is = after.at(row);
        if (was.nom == is.nom && was.tps == is.tps && was.dmx == is.dmx)
            continue;
        // EditMemory is the fallback, kept when the values changed or more than one text differs.
        // A change to the name alone or the duration alone gets its own step.
        showcmd::Step step = showcmd::Step::EditMemory;
        if (was.tps == is.tps && was.dmx == is.dmx)
            step = showcmd::Step::RenameMemory;
        else if (was.nom == is.nom && was.dmx == is.dmx)
            step = showcmd::Step::ChangeDuration;
        emit memoriesEdited(step, before, row);
        return;
    }
}

void kaltoTableWidget::commitOpenEditor()
{
    // Outside editing there is nothing to commit, and the scan below is skipped.
    if (state() != EditingState)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            // The open editor is found by asking each cell for its widget. It is committed before
            // closing, because closing alone would lose the text; going through commitData also
            // reports the edit. NoHint keeps the view from opening another editor.
            if (QWidget *editor = indexWidget(model()->index(row, column))) {
                commitData(editor);
                closeEditor(editor, QAbstractItemDelegate::NoHint);
                return;
            }
        }
    }
}

QMimeData *kaltoTableWidget::mimeData(const QList<QTableWidgetItem *> items) const
{
    QMimeData *data = QTableWidget::mimeData(items);
    if (!data)
        return data;
    QList<int> rows;
    for (const QTableWidgetItem *cell : items) {
        // A dragged row arrives as several cells, so each row number is kept once.
        if (cell && !rows.contains(cell->row()))
            rows.append(cell->row());
    }
    std::sort(rows.begin(), rows.end());
    // The address tells tables of one process apart, and the process id excludes another running
    // instance where the same address may occur. Rows 2 and 3 of table 9000 in process 4120 give
    // "4120 9000 2 3".
    QStringList parts{QString::number(QCoreApplication::applicationPid()),
                      QString::number(reinterpret_cast<quintptr>(this))};
    for (int row : rows)
        parts.append(QString::number(row));
    data->setData(kOwnRowsFormat, parts.join(QLatin1Char(' ')).toLatin1());
    return data;
}

QList<int> kaltoTableWidget::ownDraggedRows(const QMimeData *data) const
{
    const QStringList parts = QString::fromLatin1(data->data(kOwnRowsFormat)).split(QLatin1Char(' '));
    // Data without this format splits into a single empty part and fails the size check, as does a
    // list naming no row.
    if (parts.size() < 3 || parts.at(0) != QString::number(QCoreApplication::applicationPid())
        || parts.at(1) != QString::number(reinterpret_cast<quintptr>(this)))
        return {};
    // The list is taken whole or not at all: one unreadable, out-of-range or repeated row returns
    // an empty list, and the drop then removes nothing.
    QList<int> rows;
    for (int i = 2; i < parts.size(); ++i) {
        bool ok = false;
        const int row = parts.at(i).toInt(&ok);
        // The table may have changed since the drag started: rows it no longer has are not removed.
        if (!ok || row < 0 || row >= rowCount() || rows.contains(row))
            return {};
        rows.append(row);
    }
    return rows;
}

void kaltoTableWidget::dragEnterEvent(QDragEnterEvent *event)
{
    qDebug().noquote().nospace() << "(1 drag enter event) " << event->source();
    const QMimeData *data = event->mimeData();
    if (data && data->hasFormat(kItemViewFormat)) {
        qDebug().noquote() << "From tableWidget";
        event->setDropAction(Qt::MoveAction);
        // accept() keeps the move action set above, whereas acceptProposedAction() would replace
        // it with the proposed one.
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
    // Over the empty area there is no item and the row is -1. The value is shared by all memory
    // tables and stays after the drag ends.
    const int row = under ? under->row() : -1;
    if (row != s_dragRow) {
        s_dragRow = row;
        qDebug().noquote().nospace() << "row = " << row;
    }
    // The base handler is not called, so each position is accepted, including the empty area,
    // where a drop adds to the end.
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
        // The check comes before any change, so refused data leaves the rows untouched and emits
        // no signal.
        if (!usableItemData(data->data(kItemViewFormat))) {
            event->ignore();
            return;
        }
        const QVector<showdoc::MemoryRow> before = memoryRows();
        // A move of this table's own rows takes the dragged rows away here, in the same step as the drop.
        const QList<int> moved =
            event->proposedAction() == Qt::MoveAction ? ownDraggedRows(data) : QList<int>();
        const QTableWidgetItem *under = itemAt(event->posF().toPoint());
        int row = rowCount();
        if (under) {
            row = under->row();
            dropItemData(data, event->proposedAction(), row);
            qDebug().noquote().nospace() << "QtableWidget ligne " << row;
        } else {
            // dropItemData needs an existing row to write onto, so a drop on the empty area first
            // adds a blank one.
            insertMemory(row, QString(), QString(), QString());
            dropItemData(data, event->proposedAction(), row);
        }
        // Dragged rows the drop wrote over stay: they now hold the dropped memories.
        const int written = qMin(row + moved.size(), rowCount());
        QList<int> gone;
        for (int source : moved) {
            // Rows from row up to, but not including, written were overwritten. With six rows,
            // dragging row 1 onto row 4 gives written = 5, so row 1 lies outside and is removed.
            // Dropping a row onto itself removes nothing.
            if (source < row || source >= written)
                gone.append(source);
        }
        // Removing from the highest row down keeps the remaining numbers in the list valid.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int source : gone) {
            removeRow(source);
            // Each row removed above the target moves it up by one: after row 1 goes, the memory
            // dropped on row 4 is at row 3, the number the signals and the selection below use.
            if (source < row)
                --row;
        }
        emit refreshTables(row);
        selectRow(row);
        emit memoriesEdited(moved.isEmpty() ? showcmd::Step::DropMemories : showcmd::Step::MoveMemories, before,
                            row);
        // The drag's source sees a copy: a move is complete here, and the library dock keeps its rows.
        event->setDropAction(Qt::CopyAction);
        event->accept();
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
    // Naming the base class bypasses any override in the table widget's own model. Anchoring on
    // the name column makes a full row land in its own columns, whichever cell was under the
    // cursor.
    tableModel->QAbstractTableModel::dropMimeData(data, action, -1, -1, tableModel->index(row, NomColumn));
}

void kaltoTableWidget::dropText(QDropEvent *event)
{
    const QString text = event->mimeData()->text();
    qDebug().noquote() << "has text" << text.simplified();
    int fieldCount = 0;
    const QVector<clipfmt::Memory> memories = clipfmt::parseDroppedText(text, &fieldCount);
    qDebug().noquote().nospace() << "nbr d'éléments " << fieldCount;
    // A text that yields no memory is refused before the snapshot, so nothing changes.
    if (memories.isEmpty()) {
        event->ignore();
        return;
    }
    const QVector<showdoc::MemoryRow> before = memoryRows();
    const QTableWidgetItem *under = itemAt(event->posF().toPoint());
    int row = rowCount();
    if (under) {
        row = under->row();
        selectRow(row);
    }
    // The loop advances row, so the first inserted row is kept for the signal. Three memories
    // dropped on row 2 fill rows 2 to 4 in their order, and the old row 2 becomes row 5.
    const int first = row;
    for (const clipfmt::Memory &memory : memories)
        insertMemory(row++, memory.nom, memory.tps, memory.dmx);
    event->acceptProposedAction();
    emit memoriesEdited(showcmd::Step::DropList, before, first);
}
