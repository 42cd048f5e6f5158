/*
 * Shows list data in a QTableView whose columns are found by field name, with two extras: a sum
 * footer strip below the rows and a second table laid over the left side for frozen columns.
 * setColumns builds a ListModel, and setModel wires the model's signals through connectModel.
 * Header and model changes run updateFrozen and updateFooter, and updateGeometries reserves the
 * footer's strip as a bottom viewport margin before placeOverlays positions both overlays. The
 * frozen table shares the grid's model and selection model, and the two vertical scroll bars
 * follow each other. saveGridLayout and loadGridLayout keep column order, width and visibility in
 * an INI section, matching columns by field name.
 */
#include "ui/base/gridview.h"

#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/gridheader.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

namespace horalog::ui {

namespace {

// Returns the kFieldNameRole header value, or the display title when that role is empty, so a
// model without setFieldNames is matched by its titles; empty without a model.
QString fieldOf(const QTableView* grid, int logical)
{
    if (!grid->model())
        return {};
    const QString f = grid->model()->headerData(logical, Qt::Horizontal, kFieldNameRole).toString();
    return f.isEmpty() ? grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : f;
}

// Linear, case-insensitive search: with duplicate names the leftmost logical column wins; -1
// without a model or a match.
int logicalOfField(const QTableView* grid, const QString& field)
{
    if (!grid->model())
        return -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (fieldOf(grid, c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// A grid named "grid" gives the key "grid.Options", stored in the same window section as its
// column keys.
QString optionsKey(const QTableView* grid)
{
    return grid->objectName() + QStringLiteral(".Options");
}

} // namespace

// The footer row: one cell per shown column under its title, the sums of
// the columns that ask for one.
class GridView::Footer : public QWidget {
public:
    // A child of the grid, so placeOverlays can set its geometry in the grid's coordinates; the
    // Button role makes it paint like the header.
    explicit Footer(GridView* grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }
    // One text line plus 8 px of padding; updateGeometries uses only the height, because
    // placeOverlays gives it the viewport's width.
    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 8); }

protected:
    // Collects the cells first and draws them after, so frozenWidth is final before any clipping.
    // Frozen cells use fixed header positions because the overlay does not scroll; the others use
    // viewport positions that move with horizontal scrolling.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QHeaderView* h = m_grid->horizontalHeader();
        const int frozen = m_grid->frozenColumns();
        int frozenWidth = 0;
        int shown = 0;
        QVector<QPair<QRect, int>> cells;
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (h->isSectionHidden(logical))
                continue;
            // Counts shown columns, as updateFrozen does, so the first frozenColumns() shown
            // columns are the ones treated as frozen.
            const bool isFrozen = shown < frozen;
            ++shown;
            const int x = isFrozen ? h->sectionPosition(logical) : h->sectionViewportPosition(logical);
            const QRect r(x, 0, h->sectionSize(logical), height());
            // Frozen columns come first in visual order, so frozenWidth is complete before any
            // scrolled cell is tested; a scrolled cell lying wholly under the frozen area or past
            // the right edge is not drawn.
            if (isFrozen)
                frozenWidth = r.right() + 1;
            else if (r.right() < frozenWidth || r.left() > width())
                continue;
            cells.append({r, logical});
        }
        const QColor line = palette().color(QPalette::Mid);
        for (const auto& [r, logical] : cells) {
            p.save();
            // A scrolled cell that crosses the frozen edge is clipped to the right of it; for
            // example, with frozenWidth 120 a cell spanning 80..200 draws only from x 120.
            if (r.left() >= 0 && frozenWidth > 0 && r.left() < frozenWidth && r.right() >= frozenWidth)
                p.setClipRect(QRect(frozenWidth, 0, width() - frozenWidth, height()));
            p.setPen(line);
            p.drawLine(r.topRight(), r.bottomRight());
            const QString text = m_grid->footerText(logical);
            if (!text.isEmpty()) {
                p.setPen(palette().color(QPalette::ButtonText));
                // Keeps only the column's horizontal alignment and always centres vertically,
                // inside an inset of 3 px on the left and 4 px on the right.
                const Qt::Alignment a = m_grid->listColumn(logical).effectiveAlignment();
                p.drawText(r.adjusted(3, 0, -4, 0), int((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), text);
            }
            p.restore();
        }
        // The top border is drawn after the cells so that it lies over their separator lines.
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
    }

private:
    GridView* m_grid;
};

// Names past the model's column count are ignored; columns without a name fall back to their title
// in fieldOf.
void setFieldNames(QAbstractItemModel* model, const QStringList& fields)
{
    for (int c = 0; c < fields.size() && c < model->columnCount(); ++c)
        model->setHeaderData(c, Qt::Horizontal, fields.at(c), kFieldNameRole);
}

// GridHeader replaces the default header before anything else. Rows have a fixed height of 24 px,
// which updateFrozen copies to the overlay so its rows line up. The footer stays hidden until
// updateFooter finds a column with a sum.
GridView::GridView(QWidget* parent)
    : QTableView(parent)
    , m_header(new GridHeader(this))
    , m_footer(new Footer(this))
{
    setHorizontalHeader(m_header);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    m_footer->hide();
    connect(m_header, &QHeaderView::sectionClicked, this, &GridView::clickTitle);
    // Any resize, move or count change of a section must re-place the frozen overlay and repaint
    // the footer cells, which follow the header's section positions.
    auto relayout = [this] {
        updateFrozen();
        m_footer->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, relayout);
    connect(m_header, &QHeaderView::sectionMoved, this, relayout);
    connect(m_header, &QHeaderView::sectionCountChanged, this, relayout);
    connect(m_header, &QHeaderView::geometriesChanged, this, relayout);
}

GridView::~GridView() = default;

ListModel* GridView::setColumns(QVector<ListColumn> columns)
{
    // The model is parented to the grid. The previous model the grid made is deleted only after
    // setModel has switched the view away from it, and deleteLater lets any signals still pending
    // for it finish first.
    auto* m = new ListModel(std::move(columns), this);
    setModel(m);
    if (m_ownModel && m_ownModel != m)
        m_ownModel->deleteLater();
    m_ownModel = m;
    // Widths and visibility are applied by logical index, in the order the columns were declared.
    for (int c = 0; c < m->columnCount(); ++c) {
        setColumnWidth(c, m->columnAt(c).width);
        setColumnHidden(c, !m->columnAt(c).visible);
    }
    return m;
}

ListModel* GridView::listModel() const
{
    // Null for any other model, which the callers treat as having no sums, no marks and no
    // ListModel sort state.
    return qobject_cast<ListModel*>(model());
}

ListColumn GridView::listColumn(int logicalColumn) const
{
    // An index outside a ListModel's range falls through and is described from the header, like a
    // column of any other model.
    if (ListModel* m = listModel())
        if (logicalColumn >= 0 && logicalColumn < m->columnCount())
            return m->columnAt(logicalColumn);
    ListColumn s;
    if (!model())
        return s;
    s.field = fieldName(logicalColumn);
    s.caption = model()->headerData(logicalColumn, Qt::Horizontal, Qt::DisplayRole).toString();
    s.width = columnWidth(logicalColumn);
    s.visible = !isColumnHidden(logicalColumn);
    s.type = FieldType::Text;
    return s;
}

// Follows visual order, so a column the user dragged appears where it now stands.
QVector<int> GridView::visibleColumns() const
{
    QVector<int> out;
    if (!model())
        return out;
    const QHeaderView* h = horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!isColumnHidden(logical))
            out << logical;
    }
    return out;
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
    // Counts by logical index; the result equals visibleColumns().size().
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
    // Each move takes a section to an earlier place and shifts only the sections between, so the
    // loop still reaches every section once and the shown columns keep their order; for example,
    // hidden A then shown B becomes B, A.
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
    // Without a current cell, visual starts at -1, so the first step lands on visual 0 of row 0.
    int row = cur.isValid() ? cur.row() : 0;
    int visual = cur.isValid() ? h->visualIndex(cur.column()) : -1;
    // Bounded at two passes, so a grid with every column hidden stops without moving. From visual
    // 2 of 3 on row 4 the step wraps to visual 0 on row 5; on the last row it wraps within the
    // same row.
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
    // Only outside editing; while an editor is open the base class handles the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        advanceToNextVisibleColumn();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- model

void GridView::setModel(QAbstractItemModel* model)
{
    // Cuts every connection from the old model to this grid, so lambdas made by connectModel
    // cannot fire for a model that is no longer shown.
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTableView::setModel(model);
    // A new model has no known sort, so the recorded column and the indicator are cleared.
    m_sortColumn = -1;
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_header->setSortIndicatorShown(m_sortMarks);
    // QTableView::setModel makes a new selection model, so the overlay has to take it again to
    // keep selection shared.
    if (m_frozen) {
        m_frozen->setModel(model);
        m_frozen->setSelectionModel(selectionModel());
    }
    connectModel();
    updateFrozen();
    updateFooter();
}

void GridView::connectModel()
{
    QAbstractItemModel* m = model();
    if (!m)
        return;
    // A reset drops any sort, and the frozen overlay and footer are rebuilt for whatever columns
    // the model now has.
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        m_sortColumn = -1;
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
        updateFrozen();
        updateFooter();
    });
    // Row and data changes can change the sums, so the footer repaints.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this] { m_footer->update(); });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { m_footer->update(); });
    connect(m, &QAbstractItemModel::dataChanged, this, [this] { m_footer->update(); });
    // A changed title can change the header's height, which moves the overlays.
    connect(m, &QAbstractItemModel::headerDataChanged, this, [this] {
        updateGeometries();
        m_footer->update();
    });
    if (ListModel* lm = listModel()) {
        connect(lm, &ListModel::loadFailed, this, &GridView::reportLoadFailure);
        // completed replaces the footer's "…" with the sums.
        connect(lm, &ListModel::completed, this, [this] { m_footer->update(); });
        connect(lm, &ListModel::marksChanged, this, &GridView::marksChanged);
    }
}

void GridView::reportLoadFailure(const QString& message)
{
    // The message is shown over the grid's top-level window.
    ShowInfo(message, window());
}

// ---- titles

void GridView::clickTitle(int logicalColumn)
{
    ListModel* lm = listModel();
    // Every exit path sets the indicator again from the recorded sort, on the frozen header too,
    // so a click that did not sort leaves no new mark behind. For a ListModel the model's own sort
    // state is read; for other models the grid's fields are used.
    auto restoreMark = [this, lm] {
        const int c = lm ? lm->sortColumn() : m_sortColumn;
        m_header->setSortIndicator(c, lm ? lm->sortOrder() : m_sortOrder);
        if (m_frozen)
            m_frozen->horizontalHeader()->setSortIndicator(c, lm ? lm->sortOrder() : m_sortOrder);
    };
    if (!model() || logicalColumn < 0 || logicalColumn >= model()->columnCount()) {
        restoreMark();
        return;
    }
    // The tick column's title toggles the marks and never sorts.
    if (lm && logicalColumn == lm->markColumn()) {
        lm->toggleMarkAll();
        restoreMark();
        return;
    }
    if (!m_sortMarks) {
        restoreMark();
        return;
    }
    const int current = lm ? lm->sortColumn() : m_sortColumn;
    const Qt::SortOrder currentOrder = lm ? lm->sortOrder() : m_sortOrder;
    // For example: sorted on column 2 ascending, a click on 2 gives descending; a second click
    // gives ascending; a click on column 3 gives ascending.
    const Qt::SortOrder order
        = current == logicalColumn && currentOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    model()->sort(logicalColumn, order);
    // Recorded for every model, but read back only when the model is not a ListModel.
    m_sortColumn = logicalColumn;
    m_sortOrder = order;
    restoreMark();
    // A sort can change which rows are read so far, so the footer repaints.
    m_footer->update();
}

// ---- general settings

GridView::Options GridView::options() const
{
    Options o;
    o.footer = m_footerOn;
    o.frozenColumns = m_frozenCount;
    o.alternatingColors = alternatingRowColors();
    o.sortMarks = m_sortMarks;
    return o;
}

void GridView::setOptions(const Options& o)
{
    setAlternatingRowColors(o.alternatingColors);
    setSortMarks(o.sortMarks);
    // Clamped against the current model's column count.
    setFrozenColumns(o.frozenColumns);
    setFooterVisible(o.footer);
}

void GridView::setFooterVisible(bool on)
{
    m_footerOn = on;
    updateFooter();
}

bool GridView::footerShown() const
{
    // Needs a ListModel with at least one summing column, so a plain model never shows the footer,
    // even when it is switched on.
    if (!m_footerOn)
        return false;
    ListModel* lm = listModel();
    if (!lm)
        return false;
    for (const ListColumn& s : lm->columns())
        if (s.footerSum)
            return true;
    return false;
}

void GridView::setSortMarks(bool on)
{
    m_sortMarks = on;
    m_header->setSortIndicatorShown(on);
    if (m_frozen)
        m_frozen->horizontalHeader()->setSortIndicatorShown(on);
}

void GridView::setFrozenColumns(int count)
{
    // At most one fewer than the model's columns, so at least one column scrolls; for example, 5
    // columns and a request of 9 gives 4. Without a model only negatives are cut to 0.
    int n = qMax(0, count);
    if (model())
        n = qMin(n, qMax(0, model()->columnCount() - 1));
    m_frozenCount = n;
    updateFrozen();
    updateGeometries();
}

QString GridView::footerText(int logicalColumn) const
{
    ListModel* lm = listModel();
    if (!lm || logicalColumn < 0 || logicalColumn >= lm->columnCount())
        return {};
    const ListColumn& s = lm->columnAt(logicalColumn);
    // A column without a sum is empty, except the leftmost shown column, which carries the total
    // label.
    if (!s.footerSum) {
        const QVector<int> shown = visibleColumns();
        if (!shown.isEmpty() && shown.first() == logicalColumn)
            return texts::gloRs(QStringLiteral("FooterTotal"));
        return {};
    }
    if (!lm->isComplete())
        return QStringLiteral("…");
    // The sum comes from the model's loaded rows. The format is the column's display format, and
    // integer fields format without decimals.
    return formatNumber(lm->loadedSum(logicalColumn), s.displayFormat, s.fieldType() == FieldType::Integer);
}

QWidget* GridView::footerWidget() const
{
    return m_footer;
}

QTableView* GridView::frozenView() const
{
    return m_frozen;
}

void GridView::updateFooter()
{
    const bool shown = footerShown();
    // The footer is shown or hidden and the viewport margin re-laid out only when its state
    // differs from the wanted one.
    if (m_footer->isVisible() != shown || (shown && m_footer->isHidden())) {
        m_footer->setVisible(shown);
        updateGeometries();
    }
    // Sums need every row, so a shown footer asks an incomplete list to finish reading; the
    // completed signal then repaints it.
    if (shown) {
        ListModel* lm = listModel();
        if (lm && !lm->isComplete())
            lm->completeInBackground();
    }
    m_footer->update();
}

void GridView::updateFrozen()
{
    // With no frozen count or no model, the overlay is only hidden, never deleted.
    if (m_frozenCount <= 0 || !model()) {
        if (m_frozen)
            m_frozen->hide();
        return;
    }
    // Made on first use: a second table with its own fixed-section header, sharing the model and
    // selection model, without focus, scroll bars or editing. It is stacked above the viewport so
    // it covers the left columns.
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        auto* header = new GridHeader(m_frozen);
        m_frozen->setHorizontalHeader(header);
        header->setSectionsMovable(false);
        m_frozen->setModel(model());
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setSelectionBehavior(selectionBehavior());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        viewport()->stackUnder(m_frozen);
        // The scroll bars follow each other both ways, so wheel scrolling over the overlay also
        // scrolls the grid.
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        connect(header, &QHeaderView::sectionClicked, this, &GridView::clickTitle);
    }
    // Row colours, row height and the sort mark are copied from the grid on every call, so later
    // changes reach the overlay.
    m_frozen->setAlternatingRowColors(alternatingRowColors());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    QHeaderView* mh = horizontalHeader();
    QHeaderView* fh = m_frozen->horizontalHeader();
    fh->setSortIndicatorShown(m_sortMarks);
    fh->setSortIndicator(mh->sortIndicatorSection(), mh->sortIndicatorOrder());
    QSet<int> frozen;
    int shown = 0;
    // The first m_frozenCount shown columns, in the grid's visual order, go to the same leading
    // places in the overlay; for example, the order C, A (hidden), B with a count of 2 freezes C
    // then B.
    for (int visual = 0; visual < mh->count() && shown < m_frozenCount; ++visual) {
        const int logical = mh->logicalIndex(visual);
        if (isColumnHidden(logical))
            continue;
        frozen.insert(logical);
        fh->moveSection(fh->visualIndex(logical), shown);
        ++shown;
    }
    // Every other column is hidden in the overlay, and the frozen widths are copied so its cells
    // line up with the grid's.
    for (int logical = 0; logical < model()->columnCount(); ++logical) {
        m_frozen->setColumnHidden(logical, !frozen.contains(logical));
        if (frozen.contains(logical))
            m_frozen->setColumnWidth(logical, columnWidth(logical));
    }
    m_frozen->setVisible(!frozen.isEmpty());
    placeOverlays();
}

void GridView::placeOverlays()
{
    // The footer fills the bottom margin strip that updateGeometries reserved below the viewport.
    const QRect vg = viewport()->geometry();
    if (m_footer->isVisible())
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), viewportMargins().bottom());
    if (m_frozen && m_frozen->isVisible()) {
        // The overlay's width is the sum of the frozen widths, capped at the viewport's width. It
        // reaches up by the header's height, so its own header covers the left part of the grid's
        // header.
        int width = 0;
        for (int logical = 0; logical < model()->columnCount(); ++logical)
            if (!m_frozen->isColumnHidden(logical))
                width += columnWidth(logical);
        const int headerHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
        m_frozen->horizontalHeader()->setFixedHeight(headerHeight);
        if (horizontalHeader()->isHidden())
            m_frozen->horizontalHeader()->hide();
        m_frozen->setGeometry(vg.left(), vg.top() - headerHeight, qMin(width, vg.width()), vg.height() + headerHeight);
    }
}

void GridView::updateGeometries()
{
    // A call made while one is running returns at once; the margin and scroll bar changes below
    // run inside this call.
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QTableView::updateGeometries();
    // The footer takes a strip below the rows; the rows scroll above it.
    const int footer = footerShown() ? m_footer->sizeHint().height() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != footer)
        setViewportMargins(m.left(), m.top(), m.right(), footer);
    // With a footer, the page and range are set from the full row height and the reduced viewport;
    // for example, 100 rows of 24 px in a 400 px viewport give the range 0..2000.
    if (footer > 0) {
        QScrollBar* v = verticalScrollBar();
        const int visible = viewport()->height();
        v->setPageStep(visible);
        v->setRange(0, qMax(0, verticalHeader()->length() - visible));
    }
    placeOverlays();
    m_inGeometry = false;
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's scrolled cells; vertical scrolling leaves them
    // in place.
    if (dx != 0)
        m_footer->update();
}

// ---- layout store

void saveGridLayout(settings::IniFile& file, const QString& section, const QTableView* grid)
{
    if (!grid->model())
        return;
    // Writes one key per visual position; for example, a shown column named NAME at position 2, 80
    // px wide, gives the key "grid.2" with the value "NAME,80,2,1,".
    const QHeaderView* h = grid->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        const bool hidden = grid->isColumnHidden(logical);
        // A hidden column reports width 0; keep the width it had so that
        // showing it again restores it.
        int width = hidden ? h->sectionSize(logical) : grid->columnWidth(logical);
        // A width that is still not positive falls back to the header's default section size.
        if (width <= 0)
            width = h->defaultSectionSize();
        file.writeString(section, grid->objectName() + QLatin1Char('.') + QString::number(visual),
            QStringLiteral("%1,%2,%3,%4,").arg(fieldOf(grid, logical)).arg(width).arg(visual).arg(hidden ? 0 : 1));
    }
    // Only a GridView has general settings to store.
    if (const auto* g = qobject_cast<const GridView*>(grid)) {
        const GridView::Options o = g->options();
        file.writeString(section, optionsKey(grid),
            QStringLiteral("%1,%2,%3,%4,")
                .arg(o.footer ? 1 : 0)
                .arg(o.frozenColumns)
                .arg(o.alternatingColors ? 1 : 0)
                .arg(o.sortMarks ? 1 : 0));
    }
}

void loadGridLayout(const settings::IniFile& file, const QString& section, QTableView* grid)
{
    // Without a model, or without the window's section in the file, every column stays as
    // designed.
    if (!grid->model() || !file.sectionExists(section))
        return;
    QHeaderView* h = grid->horizontalHeader();
    const int count = grid->model()->columnCount();
    // Only keys 0 to columnCount-1 are read. Columns are matched by stored field name, so renamed
    // or removed columns are skipped. A move only shifts sections at or after its target, so
    // positions set by earlier keys stay in place.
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
        // A column is hidden unless the fourth part is exactly "1".
        grid->setColumnHidden(logical, parts.at(3).trimmed() != QLatin1String("1"));
    }
    if (auto* g = qobject_cast<GridView*>(grid)) {
        // The options apply only with at least four parts and a frozen count that parses as a
        // number; otherwise the grid keeps its current settings. A negative count becomes 0.
        const QStringList parts = file.readString(section, optionsKey(grid)).split(QLatin1Char(','));
        if (parts.size() >= 4) {
            bool ok = false;
            GridView::Options o;
            o.footer = parts.at(0).trimmed() == QLatin1String("1");
            o.frozenColumns = qMax(0, parts.at(1).trimmed().toInt(&ok));
            o.alternatingColors = parts.at(2).trimmed() == QLatin1String("1");
            o.sortMarks = parts.at(3).trimmed() == QLatin1String("1");
            if (ok)
                g->setOptions(o);
        }
    }
}

bool SaveLayout(const QString& fileName, const QWidget* window)
{
    settings::IniFile file(fileName);
    // All writes are collected and flushed once, and the result of that flush is the result of the
    // call.
    file.setAutoFlush(false);
    // findChildren also returns nested tables, such as the frozen overlay; it has no object name
    // here, so it is skipped.
    for (const QTableView* grid : window->findChildren<QTableView*>()) {
        if (!grid->objectName().isEmpty())
            saveGridLayout(file, window->objectName(), grid);
    }
    return file.flush();
}

void LoadLayout(const QString& fileName, QWidget* window)
{
    // Every named grid reads from the section named after the window.
    const settings::IniFile file(fileName);
    for (QTableView* grid : window->findChildren<QTableView*>()) {
        if (!grid->objectName().isEmpty())
            loadGridLayout(file, window->objectName(), grid);
    }
}

} // namespace horalog::ui
