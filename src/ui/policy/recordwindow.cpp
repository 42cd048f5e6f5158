/*
 * Implements the record-at-a-time grid editor. Rows come from the subclass's loadRows. Only one
 * row, m_editRow, is made editable at a time. post hands that row's texts, together with the copy
 * taken before the change (m_original), to saveRow. A successful post or delete, and every cancel,
 * ends in reload, which rebuilds the grid from loadRows and so clears the editing state; a refused
 * save leaves the row open. insertRow, editRow and the cell-change handler first post any other
 * pending row, so two rows are never open at the same time.
 */
#include "ui/policy/recordwindow.h"

#include "ui/base/messages.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace horalog::ui {

PolicyRecordWindow::PolicyRecordWindow(const QString& name, int rightsGroup, const QString& title,
    const QStringList& columns, QVector<bool> editable, QVector<bool> checks, QWidget* parent)
    : TSenBasic(name, rightsGroup, parent)
    , m_editable(std::move(editable))
    , m_checks(std::move(checks))
{
    setWindowTitle(title);
    resize(760, 460);
    m_layout = new QVBoxLayout(this);
    m_navigator = new TDBNavigator(this);
    setNavigatorPictures(m_navigator, appFolder());
    m_layout->addWidget(m_navigator);
    m_grid = new QTableWidget(0, static_cast<int>(columns.size()), this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setHorizontalHeaderLabels(columns);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_layout->addWidget(m_grid, 1);
    m_navigator->setGrid(m_grid);
    m_navigator->setEditor(this);
    connect(m_navigator->action(QStringLiteral("NavInsert")), &QAction::triggered, this, [this] { insertRow(); });
    connect(m_navigator->action(QStringLiteral("NavEdit")), &QAction::triggered, this, [this] { editRow(); });
    connect(m_navigator->action(QStringLiteral("NavDelete")), &QAction::triggered, this, [this] { deleteRow(); });
    connect(m_navigator->action(QStringLiteral("NavPost")), &QAction::triggered, this, [this] { post(); });
    connect(m_navigator->action(QStringLiteral("NavCancel")), &QAction::triggered, this, [this] { cancel(); });
    // The check on previous limits the save to moving off the open row. When that save is refused,
    // the current cell is put back on the open row so the user can correct it.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        // Leaving the edited row saves it, as a data-bound grid does.
        if (m_editRow >= 0 && row != m_editRow && previous == m_editRow && !post())
            m_grid->setCurrentCell(m_editRow, 0);
    });
}

void PolicyRecordWindow::setRow(int row, const QStringList& texts)
{
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        auto* item = new QTableWidgetItem;
        const QString v = texts.value(c);
        // Check columns keep "True"/"False" in the row texts, and any other text, including an
        // empty one, shows unchecked. Every cell starts read-only here; updateEditable opens the
        // edited row afterwards.
        if (m_checks.value(c)) {
            item->setCheckState(v == QLatin1String("True") ? Qt::Checked : Qt::Unchecked);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        } else {
            item->setText(v);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_grid->setItem(row, c, item);
    }
}

void PolicyRecordWindow::updateEditable()
{
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            QTableWidgetItem* item = m_grid->item(r, c);
            if (!item)
                continue;
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Only the edited row's editable columns gain a flag: check columns become
            // user-checkable and the others text-editable. All other cells are reset to read-only
            // on each call.
            if (r == m_editRow && m_editable.value(c))
                f |= m_checks.value(c) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
            item->setFlags(f);
        }
    m_navigator->updateButtons();
}

QStringList PolicyRecordWindow::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const QTableWidgetItem* item = m_grid->item(row, c);
        // A missing item gives an empty text, so the list still has one entry per column.
        if (!item)
            out << QString();
        else if (m_checks.value(c))
            out << (item->checkState() == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False"));
        else
            out << item->text();
    }
    return out;
}

void PolicyRecordWindow::setCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = m_grid->item(row, column);
    if (!item)
        return;
    if (m_checks.value(column))
        item->setCheckState(text == QLatin1String("True") ? Qt::Checked : Qt::Unchecked);
    else
        item->setText(text);
}

void PolicyRecordWindow::reload()
{
    // The current row is kept and clamped into the new row count, e.g. row 7 of a table reloaded
    // with 5 rows lands on row 4.
    const int keep = m_grid->currentRow();
    // Reloading ends any edit by dropping the open row and its snapshot; this is how post, cancel
    // and deleteRow leave editing.
    m_editRow = -1;
    m_original.clear();
    try {
        const auto rows = loadRows();
        m_grid->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            setRow(r, rows[static_cast<size_t>(r)]);
        if (!rows.empty())
            m_grid->setCurrentCell(qBound(0, keep, static_cast<int>(rows.size()) - 1), 0);
        m_grid->resizeColumnsToContents();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    updateEditable();
}

bool PolicyRecordWindow::insertRow()
{
    if (!canInsertAndDelete() || !mayWrite(access::Right::Add))
        return false;
    // A pending edit is saved first; if that save is refused, no new row is added.
    if (m_editRow >= 0 && !post())
        return false;
    const QStringList row = newRow();
    // An empty list from newRow means the window cannot add rows, so nothing is appended.
    if (row.isEmpty())
        return false;
    const int r = m_grid->rowCount();
    m_grid->setRowCount(r + 1);
    setRow(r, row);
    // The new row is appended at the end. The empty m_original marks it as unsaved, so saveRow
    // receives an empty original and deleteRow just discards the row.
    m_editRow = r;
    m_original.clear();
    m_grid->setCurrentCell(r, 0);
    updateEditable();
    return true;
}

bool PolicyRecordWindow::editRow()
{
    if (!mayWrite(access::Right::Modify))
        return false;
    const int r = m_grid->currentRow();
    // Editing the already open row again succeeds without retaking the snapshot, so m_original
    // stays the text from before the first change.
    if (r < 0 || m_editRow == r)
        return r >= 0;
    if (m_editRow >= 0 && !post())
        return false;
    m_editRow = r;
    // This snapshot is what saveRow gets as `original` and what removeRow gets when the open row
    // is deleted.
    m_original = rowTexts(r);
    updateEditable();
    return true;
}

bool PolicyRecordWindow::post()
{
    if (m_editRow < 0)
        return true;
    // An open cell editor gives its text to the row first.
    if (QWidget* w = QApplication::focusWidget(); w && w != m_grid && m_grid->isAncestorOf(w))
        QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget*, w));
    try {
        // Both a refusal and a database error return false without reloading, so the edited texts
        // stay in the grid for correction.
        const auto r = saveRow(rowTexts(m_editRow), m_original);
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    // The reload shows the row as loadRows now returns it and closes editing.
    reload();
    return true;
}

void PolicyRecordWindow::cancel()
{
    reload();
}

bool PolicyRecordWindow::deleteRow(bool ask)
{
    if (!canInsertAndDelete() || !mayWrite(access::Right::Delete))
        return false;
    const int r = m_grid->currentRow();
    if (r < 0)
        return false;
    if (r == m_editRow && m_original.isEmpty()) {
        reload(); // a row not saved yet
        return true;
    }
    try {
        // The open row is deleted by its texts from before the edit, so an unsaved change to its
        // cells does not change which record is removed.
        const auto res = removeRow(r == m_editRow ? m_original : rowTexts(r), ask);
        if (!res) {
            // An empty error, such as the refusal TFormDefine returns, stays silent.
            if (!res.error.isEmpty())
                ShowInfo(res.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    reload();
    return true;
}

void PolicyRecordWindow::done(int r)
{
    // If the pending change is refused, the window stays open so the change is not lost.
    if (m_editRow >= 0 && !post())
        return;
    TSenBasic::done(r);
}

} // namespace horalog::ui
