#pragma once

#include <QTableWidget>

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

signals:
    // Table rows were dropped onto `lineNumber`; the memories combo box follows, selecting that row.
    void refreshTables(int lineNumber);
    // The memories changed through the table itself (a drop, or a cell the operator edited): the show is modified.
    void memoriesEdited();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The dragged cells replace those of `row` and the rows after it (as far as rows exist).
    void dropItemData(const QMimeData *data, Qt::DropAction action, int row);
    void dropText(QDropEvent *event);

    static int s_dragRow;
};
