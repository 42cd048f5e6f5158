#include "ui/base/gridview.h"

#include "settings/inifile.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>

namespace horalog::ui {

namespace {

QString fieldOf(const QTableView* grid, int logical)
{
    if (!grid->model())
        return {};
    const QString f = grid->model()->headerData(logical, Qt::Horizontal, kFieldNameRole).toString();
    return f.isEmpty() ? grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : f;
}

int logicalOfField(const QTableView* grid, const QString& field)
{
    if (!grid->model())
        return -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (fieldOf(grid, c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace

void setFieldNames(QAbstractItemModel* model, const QStringList& fields)
{
    for (int c = 0; c < fields.size() && c < model->columnCount(); ++c)
        model->setHeaderData(c, Qt::Horizontal, fields.at(c), kFieldNameRole);
}

GridView::GridView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->hide();
}

QString GridView::fieldName(int logicalColumn) const
{
    return fieldOf(this, logicalColumn);
}

int GridView::columnOfField(const QString& field) const
{
    return logicalOfField(this, field);
}

int GridView::visibleColumnCount() const
{
    if (!model())
        return 0;
    int n = 0;
    for (int c = 0; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c))
            ++n;
    return n;
}

void GridView::moveVisibleColumnsToFront()
{
    if (!model())
        return;
    QHeaderView* h = horizontalHeader();
    int target = 0;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!isColumnHidden(logical)) {
            h->moveSection(visual, target);
            ++target;
        }
    }
}

void GridView::advanceToNextVisibleColumn()
{
    if (!model() || model()->rowCount() == 0)
        return;
    QHeaderView* h = horizontalHeader();
    QModelIndex cur = currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    int visual = cur.isValid() ? h->visualIndex(cur.column()) : -1;
    for (int step = 0; step < h->count() * 2; ++step) {
        ++visual;
        if (visual >= h->count()) {
            visual = 0;
            if (row + 1 < model()->rowCount())
                ++row;
        }
        const int logical = h->logicalIndex(visual);
        if (!isColumnHidden(logical)) {
            setCurrentIndex(model()->index(row, logical));
            return;
        }
    }
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        advanceToNextVisibleColumn();
        return;
    }
    QTableView::keyPressEvent(event);
}

void saveGridLayout(settings::IniFile& file, const QString& section, const QTableView* grid)
{
    if (!grid->model())
        return;
    const QHeaderView* h = grid->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        const bool hidden = grid->isColumnHidden(logical);
        // A hidden column reports width 0; keep the width it had so that
        // showing it again restores it.
        int width = hidden ? h->sectionSize(logical) : grid->columnWidth(logical);
        if (width <= 0)
            width = h->defaultSectionSize();
        file.writeString(section, grid->objectName() + QLatin1Char('.') + QString::number(visual),
            QStringLiteral("%1,%2,%3,%4,").arg(fieldOf(grid, logical)).arg(width).arg(visual).arg(hidden ? 0 : 1));
    }
}

void loadGridLayout(const settings::IniFile& file, const QString& section, QTableView* grid)
{
    if (!grid->model() || !file.sectionExists(section))
        return;
    QHeaderView* h = grid->horizontalHeader();
    const int count = grid->model()->columnCount();
    for (int n = 0; n < count; ++n) {
        const QString value = file.readString(
            section, grid->objectName() + QLatin1Char('.') + QString::number(n), QStringLiteral("NoLoad"));
        if (value == QLatin1String("NoLoad"))
            continue;
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() < 4)
            continue;
        bool okWidth = false, okIndex = false;
        const int width = parts.at(1).toInt(&okWidth);
        const int index = parts.at(2).toInt(&okIndex);
        const int logical = logicalOfField(grid, parts.at(0).trimmed());
        if (logical < 0 || !okWidth || !okIndex)
            continue;
        if (width > 0)
            h->resizeSection(logical, width);
        if (index >= 0 && index < count)
            h->moveSection(h->visualIndex(logical), index);
        grid->setColumnHidden(logical, parts.at(3).trimmed() != QLatin1String("1"));
    }
}

bool SaveLayout(const QString& fileName, const QWidget* window)
{
    settings::IniFile file(fileName);
    file.setAutoFlush(false);
    for (const QTableView* grid : window->findChildren<QTableView*>()) {
        if (!grid->objectName().isEmpty())
            saveGridLayout(file, window->objectName(), grid);
    }
    return file.flush();
}

void LoadLayout(const QString& fileName, QWidget* window)
{
    const settings::IniFile file(fileName);
    for (QTableView* grid : window->findChildren<QTableView*>()) {
        if (!grid->objectName().isEmpty())
            loadGridLayout(file, window->objectName(), grid);
    }
}

} // namespace horalog::ui
