#pragma once

#include "showcommands.h"

#include <QTableWidget>
#include <QVector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// The memory table of the current list: one row per memory, columns "Nom", "Tps", "Dmx", "...". Memories can be
// dropped into it: rows of this table or of the library table (item-view data) and lists as plain text.
class kaltoTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    enum Column { NomColumn = 0, TpsColumn = 1, DmxColumn = 2, ExtraColumn = 3 };

    // The MIME format item views drag their rows in.
    static const QString kItemViewFormat;

    explicit kaltoTableWidget(QWidget *parent = nullptr);
    ~kaltoTableWidget() override;

    // Row under the cursor at the last drag move over any memory table, -1 before the first one.
    static int lastDragRow();

    // Column headers in the current language.
    void retranslate();

    // Appends or inserts a memory row at `row`; the values cell is never editable.
    void insertMemory(int row, const QString &nom, const QString &tps, const QString &dmx);
    // The rows' texts, in order.
    QVector<showdoc::MemoryRow> memoryRows() const;
    // A cell editor left open hands its text over (as if the operator pressed Return) and closes.
    void commitOpenEditor();

signals:
    // Table rows were dropped onto `lineNumber`; the memories combo box follows, selecting that row.
    void refreshTables(int lineNumber);
    // The memories changed through the table itself (a drop, or a cell the operator edited): `before` is what the
    // rows were, `focus` the row the change is about. Each such change is one step of the show's history.
    void memoriesEdited(showcmd::Step step, const QVector<showdoc::MemoryRow> &before, int focus);

protected:
    // The operator's own cell edits (the delegate's commit) pass here; cells filled by the program never do.
    void commitData(QWidget *editor) override;
    // Rows dragged out of this table carry where they come from, so that a move drop can take them away.
    QMimeData *mimeData(const QList<QTableWidgetItem *> items) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The dragged cells replace those of `row` and the rows after it (as far as rows exist).
    void dropItemData(const QMimeData *data, Qt::DropAction action, int row);
    // The rows of this table a drag carries, when it started here; empty otherwise.
    QList<int> ownDraggedRows(const QMimeData *data) const;
    void dropText(QDropEvent *event);

    static int s_dragRow;
};
