#ifndef TABLECELLS_H
#define TABLECELLS_H

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

// Memory and library tables are filled row by row; a cell may not have an item yet.
namespace tablecells {

// The item of a cell, created empty when the cell has none.
inline QTableWidgetItem *cell(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

// The text of a cell, empty when the cell has no item.
inline QString text(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace tablecells

#endif // TABLECELLS_H
