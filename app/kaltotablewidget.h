#pragma once

#include <QTableWidget>

// The memory table of the current list: one row per memory, columns "Nom", "Tps", "Dmx", "...".
class kaltoTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    enum Column { NomColumn = 0, TpsColumn = 1, DmxColumn = 2, ExtraColumn = 3 };

    explicit kaltoTableWidget(QWidget *parent = nullptr);
    ~kaltoTableWidget() override;

signals:
    // The rows changed under the operator's hand; the memories combo box follows, selecting `lineNumber`.
    void refreshTables(int lineNumber);
};
