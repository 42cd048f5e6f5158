#pragma once
// What the export and the print take from a grid: its shown columns, left to
// right (the tick column left out), and every row of its list, cell by cell.

#include "ui/base/listcolumn.h"
#include "ui/base/listmodel.h"

#include <QString>
#include <QVector>

#include <functional>
#include <vector>

namespace horalog::ui {

class GridView;

struct GridColumn {
    int logical = -1; // the model's column
    ListColumn column;
    QString title; // as the header shows it ("upper|lower" for two levels)
    int width = 0; // pixels
};

QVector<GridColumn> outputColumns(const GridView* grid);

// Visits every row of the grid's list in view order with the cells of
// `columns` (same order). For a ListModel the rows not read yet come straight
// from the database; any other model is read to its end first and gives its
// display texts. False when the visitor stopped or a read failed (the
// message in *error).
bool visitGridRows(GridView* grid, const QVector<GridColumn>& columns,
    const std::function<bool(const std::vector<CellValue>& cells)>& visit, QString* error = nullptr);

// Whether the grid's list is known to be short: read to its end and below
// `rows` rows.
bool isShortList(const GridView* grid, int rows);

} // namespace horalog::ui
