/*
 * Picks the columns that an export or print writes and feeds their rows to a visitor.
 * outputColumns takes the grid's visible columns in their order, leaving out the list model's tick
 * column, with each one's title, definition and width. visitGridRows then presents each row as
 * CellValues in that same column order. With a ListModel the rows come from its visitRows;
 * otherwise the plain model is loaded to its end, and each cell's display text becomes a text
 * value. isShortList tells whether the list is fully loaded and shorter than a given row count.
 */
#include "ui/base/gridrows.h"

#include "ui/base/gridview.h"

#include <QAbstractItemModel>

namespace horalog::ui {

QVector<GridColumn> outputColumns(const GridView* grid)
{
    QVector<GridColumn> out;
    if (!grid || !grid->model())
        return out;
    const ListModel* lm = grid->listModel();
    for (int logical : grid->visibleColumns()) {
        if (lm && logical == lm->markColumn())
            continue;
        GridColumn c;
        c.logical = logical;
        c.column = grid->listColumn(logical);
        c.title = grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        c.width = grid->columnWidth(logical);
        out << c;
    }
    return out;
}

bool visitGridRows(GridView* grid, const QVector<GridColumn>& columns,
    const std::function<bool(const std::vector<CellValue>& cells)>& visit, QString* error)
{
    if (!grid || !grid->model())
        return true;
    // One cells vector is refilled for every row, so the visitor must copy whatever it keeps.
    std::vector<CellValue> cells(static_cast<size_t>(columns.size()));
    if (ListModel* lm = grid->listModel()) {
        const bool ok = lm->visitRows([&](const std::vector<CellValue>& all, bool) {
            for (int i = 0; i < columns.size(); ++i)
                cells[static_cast<size_t>(i)] = all[static_cast<size_t>(columns.at(i).logical)];
            return visit(cells);
        });
        // On failure the list's own error is passed out when an error string is given.
        if (!ok && error)
            *error = lm->lastError();
        return ok;
    }
    QAbstractItemModel* m = grid->model();
    while (m->canFetchMore({}))
        m->fetchMore({});
    // Each column's text is converted to UTF-8 and kept in texts, which lives for the whole loop
    // alongside cells.
    std::vector<std::string> texts(static_cast<size_t>(columns.size()));
    for (int r = 0; r < m->rowCount(); ++r) {
        for (int i = 0; i < columns.size(); ++i) {
            const QString t = m->index(r, columns.at(i).logical).data(Qt::DisplayRole).toString();
            CellValue& c = cells[static_cast<size_t>(i)];
            // A null display value becomes an empty CellValue, while an empty string becomes empty
            // text.
            if (t.isNull()) {
                c = CellValue();
                continue;
            }
            texts[static_cast<size_t>(i)] = t.toStdString();
            c.kind = CellValue::Kind::Text;
            c.text = texts[static_cast<size_t>(i)];
        }
        // A visitor answering false stops the walk, and the call answers false without setting an
        // error.
        if (!visit(cells))
            return false;
    }
    return true;
}

bool isShortList(const GridView* grid, int rows)
{
    if (!grid || !grid->model())
        return true;
    // A list still loading is never short, however few rows it has so far.
    if (const ListModel* lm = grid->listModel())
        return lm->isComplete() && lm->rowCount() < rows;
    return !grid->model()->canFetchMore({}) && grid->model()->rowCount() < rows;
}

} // namespace horalog::ui
