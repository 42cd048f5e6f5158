/*
 * Builds the code-list dictionary window: a toolbar of five actions, a key and a name edit, and
 * one tab per name from codeListNames, each with a read-only grid backed by a personnel::CodeList
 * loaded on the window's connection. m_mode moves between Browse, Adding and Editing: add and
 * modify open the name edit, saveRow writes the name into the list in memory and returns to
 * Browse, and saveAll stores the modified lists in the database. The grids only display; all
 * editing happens in the name field. Closing through done stores a pending row and then all lists.
 */
#include "ui/personnel/codelistwindow.h"

#include "texts/language.h"
#include "ui/base/icons.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// The page captions of the lists, in page order.
const char* const kPageKeys[] = {"EmplJob", "EMPEDU", "EmplPost", "EMPNAT", "EMPPLA"};

} // namespace

TFormTable::TFormTable(QWidget* parent)
    : TSenBasic(QStringLiteral("FormTable"), 10, parent)
{
    setWindowTitle(t("DictSetting"));
    resize(520, 420);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    struct Act {
        const char* name;
        const char* textKey;
        const char* icon;
    };
    const Act acts[] = {{"ActAdd", "Add", "AddBtn"}, {"ActMod", "Modify", "UpdateBtn"}, {"ActDel", "Del", "DelBtn"},
        {"ActSave", "Save", "SaveBtn"}, {"ActExi", "Close", "CloseBtn"}};
    // Each action gets a tool button that shows it; the actions are found again later only through
    // action() by name.
    for (const Act& a : acts) {
        auto* action = new QAction(frameIcon(QString::fromLatin1(a.icon)), t(a.textKey), this);
        action->setObjectName(QString::fromLatin1(a.name));
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(a.name) + QStringLiteral("Button"));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(60, 40);
        b->setAutoRaise(true);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    outer->addLayout(bar);

    auto* form = new QFormLayout;
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("edtKey"));
    // The key is never edited by hand; addRow fills it from nextKey.
    m_key->setReadOnly(true);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtData"));
    m_name->setMaxLength(50);
    m_name->setReadOnly(true);
    form->addRow(t("CodeKey"), m_key);
    form->addRow(t("CodeName"), m_name);
    outer->addLayout(form);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    const QStringList names = personnel::codeListNames();
    // Lists, grids and tabs are appended in the same order, so one index names the same page in
    // m_lists, m_grids and the tab widget.
    for (int i = 0; i < names.size(); ++i) {
        m_lists.push_back(std::make_unique<personnel::CodeList>(connection(), names.at(i)));
        auto* grid = new QTableWidget(0, 2, m_pages);
        grid->setObjectName(QStringLiteral("DBGrid") + names.at(i));
        grid->setHorizontalHeaderLabels({t("CodeKey"), t("CodeName")});
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->hide();
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A move of the current cell refreshes the edits; showCurrent ignores it while adding or
        // editing.
        connect(grid, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
        m_grids.push_back(grid);
        m_pages->addTab(grid, t(kPageKeys[i]));
        // A load error is shown and the page still appears, with whatever rows the list holds.
        try {
            m_lists.back()->load();
        } catch (const data::DbError& e) {
            ShowInfo(readErrorText(e), this);
        }
        showRows(i);
    }
    outer->addWidget(m_pages, 1);
    // Changing the tab drops a pending add or edit without saving it.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        m_mode = Mode::Browse;
        showCurrent();
    });

    connect(action(QStringLiteral("ActAdd")), &QAction::triggered, this, [this] { addRow(); });
    connect(action(QStringLiteral("ActMod")), &QAction::triggered, this, [this] { modifyRow(); });
    connect(action(QStringLiteral("ActDel")), &QAction::triggered, this, [this] { deleteRow(); });
    // Save first completes a pending row; only when that succeeds, or nothing was pending, are the
    // modified lists written.
    connect(action(QStringLiteral("ActSave")), &QAction::triggered, this, [this] {
        if (m_mode == Mode::Browse || saveRow())
            saveAll();
    });
    connect(action(QStringLiteral("ActExi")), &QAction::triggered, this, [this] { closeWindow(); });
    // Return in the name edit stores the row in the list only; the database is written by Save or
    // on closing.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { saveRow(); });
    finishSetup();
    // The actions' names are not the standard ones: the group's rights are
    // applied to them here.
    action(QStringLiteral("ActAdd"))->setEnabled(rights().has(access::Right::Add));
    action(QStringLiteral("ActMod"))->setEnabled(rights().has(access::Right::Modify));
    action(QStringLiteral("ActDel"))->setEnabled(rights().has(access::Right::Delete));
    // Save is enabled when the user holds any one of the three rights.
    action(QStringLiteral("ActSave"))
        ->setEnabled(rights().has(access::Right::Add) || rights().has(access::Right::Modify)
            || rights().has(access::Right::Delete));
    showCurrent();
}

TFormTable::~TFormTable() = default;

// Searches every QAction child by object name; null when none has it.
QAction* TFormTable::action(const QString& name) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QTableWidget* TFormTable::listGrid(int page) const
{
    return m_grids.at(static_cast<size_t>(page));
}

// Clamps a current index of -1 to page 0.
int TFormTable::page() const
{
    return qMax(0, m_pages->currentIndex());
}

// Rebuilds page p's grid from its list and puts the current cell back on the same row index,
// clamped to the new last row: with row 4 current and three rows left it moves to row 2, and on
// the first fill (row -1) to row 0. An empty list leaves no current cell.
void TFormTable::showRows(int p)
{
    QTableWidget* grid = m_grids.at(static_cast<size_t>(p));
    const auto& rows = m_lists.at(static_cast<size_t>(p))->rows();
    const int current = grid->currentRow();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(rows.at(r).key));
        grid->setItem(r, 1, new QTableWidgetItem(rows.at(r).data));
    }
    if (!rows.isEmpty())
        grid->setCurrentCell(qBound(0, current, static_cast<int>(rows.size()) - 1), 0);
}

// While adding or editing, grid moves must not overwrite the name being typed; in Browse the
// current row's key and name are shown, or empty edits without a valid row, and the name is locked
// again.
void TFormTable::showCurrent()
{
    if (m_mode != Mode::Browse)
        return;
    const int p = page();
    const auto& rows = m_lists.at(static_cast<size_t>(p))->rows();
    const int r = m_grids.at(static_cast<size_t>(p))->currentRow();
    m_key->setText(r >= 0 && r < rows.size() ? rows.at(r).key : QString());
    m_name->setText(r >= 0 && r < rows.size() ? rows.at(r).data : QString());
    m_name->setReadOnly(true);
}

// A pending row is saved first and a failing save stops the add. An empty key from nextKey means
// the list has no free key, which is reported as CodeListFull.
void TFormTable::addRow()
{
    if (!mayWrite(access::Right::Add))
        return;
    if (m_mode != Mode::Browse && !saveRow())
        return;
    const QString key = list(page()).nextKey();
    if (key.isEmpty()) {
        ShowInfo(t("CodeListFull"), this);
        return;
    }
    m_mode = Mode::Adding;
    m_key->setText(key);
    m_name->clear();
    m_name->setReadOnly(false);
    m_name->setFocus();
}

// Needs a current row on the page; the shown key stays, only the name is opened for editing.
void TFormTable::modifyRow()
{
    if (!mayWrite(access::Right::Modify) || m_grids.at(static_cast<size_t>(page()))->currentRow() < 0)
        return;
    m_mode = Mode::Editing;
    m_name->setReadOnly(false);
    m_name->setFocus();
}

// Adding appends through add, which answers the new row or a negative value with the reason in
// why; editing replaces the current row's data through setData. On success the grid is rebuilt,
// the new or changed row made current and the edits refreshed.
bool TFormTable::saveRow()
{
    if (m_mode == Mode::Browse)
        return true;
    personnel::CodeList& l = list(page());
    QTableWidget* grid = m_grids.at(static_cast<size_t>(page()));
    QString why;
    int row = -1;
    if (m_mode == Mode::Adding)
        row = l.add(m_name->text(), &why);
    else if (l.setData(grid->currentRow(), m_name->text(), &why))
        row = grid->currentRow();
    if (row < 0) {
        // The row stays in editing for a correction.
        ShowInfo(why, this);
        m_name->setFocus();
        return false;
    }
    m_mode = Mode::Browse;
    showRows(page());
    grid->setCurrentCell(row, 0);
    showCurrent();
    return true;
}

// While adding or editing, Delete cancels the pending change instead of removing a row. In Browse
// it removes the current row from the list in memory; the database changes with the next saveAll.
void TFormTable::deleteRow()
{
    if (!mayWrite(access::Right::Delete))
        return;
    if (m_mode != Mode::Browse) {
        m_mode = Mode::Browse;
        showCurrent();
        return;
    }
    const int row = m_grids.at(static_cast<size_t>(page()))->currentRow();
    if (row < 0 || list(page()).rows().isEmpty())
        return;
    list(page()).remove(row);
    showRows(page());
    showCurrent();
}

// Only lists marked modified are saved; the first DbError is shown and stops the loop, leaving
// later lists unsaved, and false is returned.
bool TFormTable::saveAll()
{
    try {
        for (auto& l : m_lists)
            if (l->modified())
                l->save();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    return true;
}

// A pending row that fails to save keeps the window open; otherwise all lists are saved and the
// window closes even when saveAll reports an error.
void TFormTable::done(int r)
{
    if (m_mode != Mode::Browse && !saveRow())
        return;
    saveAll();
    TSenBasic::done(r);
}

} // namespace horalog::ui
