/*
 * Builds the frame shared by the registration windows on top of TFormBase: a client layout holding
 * the derived window's entry panel and then its grid, plus the employee list lvSelected inside the
 * employee panel. A derived window builds in a fixed order: its widgets into entryLayout(), then
 * setColumns(), then finishWindow(), which connects to the grid's selection model and so needs the
 * grid. The frame's buttons call add, change, cancel, save, remove and refresh, which switch
 * m_mode. Each switch runs updateActions, which enables the browse-only or edit-only actions from
 * the mode and the rights. Saving and deleting call the derived window's saveEntry or deleteMarked
 * and then reopen the list through openStatement.
 */
#include "ui/registrations/registrationwindow.h"

#include "data/dberror.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/personnel/employeeselect.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// The frame's buttons and the right each needs; Window: always.
struct FrameButton {
    const char* name;
    access::Right right;
    // True for the buttons that are enabled only in add or change mode; the others are enabled
    // only in browse mode (see updateActions).
    bool whileEditing;
};
// updateActions recomputes the enabled state of each name listed here; a name the frame has no
// action for is skipped there.
constexpr FrameButton kFrameButtons[] = {
    {"AddBtn", access::Right::Add, false},
    {"UpdateBtn", access::Right::Modify, false},
    {"DelBtn", access::Right::Delete, false},
    {"RefreshBtn", access::Right::Window, false},
    {"FindBtn", access::Right::Find, false},
    {"PrintBtn", access::Right::Print, false},
    {"ExportBtn", access::Right::Export, false},
    {"CloseBtn", access::Right::Window, false},
    {"SaveBtn", access::Right::Save, true},
    {"CancelBtn", access::Right::Window, true},
};

} // namespace

RegistrationWindow::RegistrationWindow(const QString& name, int rightsGroup, QWidget* parent)
    : TFormBase(name, rightsGroup, parent)
{
    resize(980, 620);
    m_client = new QVBoxLayout(clientPanel());
    m_client->setContentsMargins(0, 0, 0, 0);
    // The entry panel goes into the client layout first, so the grid that setColumns appends later
    // sits below it.
    auto* entry = new QWidget(clientPanel());
    entry->setObjectName(QStringLiteral("EntryPanel"));
    m_entry = new QVBoxLayout(entry);
    m_entry->setContentsMargins(4, 4, 4, 4);
    m_client->addWidget(entry);

    // lvSelected lives in the employee panel, whose visibility setMode controls; its three columns
    // hold work number, enrol number and name as setSelectedEmployees fills them.
    m_selected = new QTreeWidget(emplPanel());
    m_selected->setObjectName(QStringLiteral("lvSelected"));
    m_selected->setRootIsDecorated(false);
    m_selected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_selected->setColumnCount(3);
    setEmployeeListTitles(m_selected);
    m_selected->header()->setDefaultSectionSize(56);
    // Inserted before the last item of the panel's layout, with stretch 1; if the panel's layout
    // is not a QVBoxLayout, the list is not put into any layout.
    if (auto* l = qobject_cast<QVBoxLayout*>(emplPanel()->layout()))
        l->insertWidget(l->count() - 1, m_selected, 1);
    // Double-clicking removes every selected row, not only the clicked one; deleting a
    // QTreeWidgetItem takes it out of its tree.
    connect(m_selected, &QTreeWidget::itemDoubleClicked, this, [this] { qDeleteAll(m_selected->selectedItems()); });
    // Both hooks are optional: with no button or action of that name, nothing is connected.
    if (auto* pick = emplPanel()->findChild<QPushButton*>(QStringLiteral("btnEmployeeSelection")))
        connect(pick, &QPushButton::clicked, this, &RegistrationWindow::pickEmployees);
    if (auto* clear = findChild<QAction*>(QStringLiteral("actClearEmployees")))
        connect(clear, &QAction::triggered, m_selected, &QTreeWidget::clear);

    // Only these six frame actions are wired to this class's slots here.
    ButtonFrame* f = buttons();
    connect(f->action(QStringLiteral("AddBtn")), &QAction::triggered, this, &RegistrationWindow::add);
    connect(f->action(QStringLiteral("UpdateBtn")), &QAction::triggered, this, &RegistrationWindow::change);
    connect(f->action(QStringLiteral("CancelBtn")), &QAction::triggered, this, &RegistrationWindow::cancel);
    connect(f->action(QStringLiteral("SaveBtn")), &QAction::triggered, this, &RegistrationWindow::save);
    connect(f->action(QStringLiteral("DelBtn")), &QAction::triggered, this, &RegistrationWindow::remove);
    connect(f->action(QStringLiteral("RefreshBtn")), &QAction::triggered, this, &RegistrationWindow::refresh);
}

void RegistrationWindow::setColumns(QVector<ListColumn> columns, const QString& title)
{
    // Creates the grid and its model. This must run after the entry panel is built, because the
    // grid is appended below it, and before finishWindow, which uses m_grid.
    m_grid = new GridView(clientPanel());
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // m_list is the model the grid builds from the columns; every list read (openList, markedKeys,
    // the derived windows' row values) goes through it.
    m_list = m_grid->setColumns(std::move(columns));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_client->addWidget(m_grid, 1);
    buttons()->setNavigatedGrid(m_grid);

    m_actions = new GridActions(m_grid, this);
    m_actions->title = title;
    m_actions->layoutFile = layoutFile();
    // A search replaces the window's filter with what searchFilter makes of the condition and
    // reopens the list at once; the previous filter is not combined with it.
    m_actions->onSearch = [this](const data::Condition& c) {
        m_filter = searchFilter(c);
        openList();
    };
    m_actions->attach(buttons());
    // "设定列": the layout is saved, the chooser shown, the layout saved again.
    if (auto* set = findChild<QAction*>(QStringLiteral("SetBtn")))
        connect(set, &QAction::triggered, m_actions, [this] { m_actions->chooseColumns(); });
    connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        // A click shows its row in the entry panel only in browse or change mode, so clicking
        // while adding keeps the entry being typed.
        if (m_mode == Mode::Browse || m_mode == Mode::Change)
            showCurrentRow(i.row());
    });
}

void RegistrationWindow::finishWindow()
{
    // The currentRowChanged hook needs the grid's selection model, so this must follow setColumns.
    // Starting in browse mode also computes the first enabled states.
    finishSetup();
    connect(
        m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
            // Invalid indices, such as when the list empties, and cursor moves while adding are
            // ignored.
            if (current.isValid() && m_mode != Mode::Add)
                showCurrentRow(current.row());
        });
    setMode(Mode::Browse);
}

bool RegistrationWindow::openList()
{
    try {
        // The model runs the derived window's openStatement. On a DbError the message is shown and
        // false is returned, and the grid keeps whatever the model then holds.
        m_list->openQuery([this] { return openStatement(); });
        if (m_list->rowCount() > 0)
            m_grid->setCurrentIndex(m_list->index(0, m_list->markColumn() == 0 ? 1 : 0));
        return true;
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
}

std::vector<int64_t> RegistrationWindow::markedKeys(const QString& field) const
{
    std::vector<int64_t> out;
    // Null values are dropped, so ticked rows without a key add nothing; the result may be empty,
    // which deleteMarked implementations treat as nothing to delete.
    for (const QVariant& v : m_list->markedValues(field))
        if (!v.isNull())
            out.push_back(v.toLongLong());
    return out;
}

QStringList RegistrationWindow::selectedEmployees() const
{
    QStringList out;
    // Column 0 of each row, in list order; duplicates are kept.
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i)
        out << m_selected->topLevelItem(i)->text(0);
    return out;
}

void RegistrationWindow::setSelectedEmployees(const QList<QStringList>& rows)
{
    // The rows replace the current list; they are not appended to it.
    m_selected->clear();
    for (const QStringList& r : rows)
        m_selected->addTopLevelItem(new QTreeWidgetItem(r));
}

void RegistrationWindow::pickEmployees()
{
    const auto chosen = TFEmployeeSelect::pick(this);
    // A cancelled picker (empty optional) leaves lvSelected untouched; otherwise the choice
    // replaces its rows.
    if (!chosen)
        return;
    QList<QStringList> rows;
    for (const auto& e : *chosen)
        rows << QStringList{e.id, e.card, e.name};
    setSelectedEmployees(rows);
}

bool RegistrationWindow::allowed(access::Right right) const
{
    return mayWrite(right);
}

void RegistrationWindow::bindAction(QAction* action, access::Right right)
{
    // A bound action is enabled only in browse mode and only with its right; updateActions runs at
    // once so the action starts in the right state.
    m_bound.append({action, right});
    updateActions();
}

void RegistrationWindow::setMode(Mode m)
{
    m_mode = m;
    // The employee panel shows while adding, and while changing only in windows whose
    // employeePanelInChange returns true.
    emplPanel()->setVisible(m == Mode::Add || (m == Mode::Change && employeePanelInChange()));
    updateActions();
}

void RegistrationWindow::updateActions()
{
    // Both Add and Change count as editing.
    const bool editing = m_mode != Mode::Browse;
    for (const FrameButton& b : kFrameButtons) {
        if (QAction* a = buttons()->action(QString::fromLatin1(b.name)))
            a->setEnabled(editing == b.whileEditing && allowed(b.right));
    }
    for (const auto& [a, right] : m_bound)
        a->setEnabled(!editing && allowed(right));
}

void RegistrationWindow::add()
{
    if (!allowed(access::Right::Add))
        return;
    setMode(Mode::Add);
}

void RegistrationWindow::change()
{
    if (!allowed(access::Right::Modify))
        return;
    setMode(Mode::Change);
}

void RegistrationWindow::cancel()
{
    setMode(Mode::Browse);
}

void RegistrationWindow::save()
{
    // Nothing happens in browse mode; otherwise both the Save right and saveRight() for the mode
    // must hold. For example, saving in Add mode by default needs Save and Add.
    if (m_mode == Mode::Browse || !allowed(access::Right::Save))
        return;
    // Saving in a mode needs the right of that mode as well.
    if (!allowed(saveRight()))
        return;
    // A failed saveEntry keeps the edit mode, so the operator can correct the entry.
    if (!saveEntry())
        return;
    setMode(Mode::Browse);
    // The list is reopened after the return to browse mode; its result is not checked, so a read
    // failure only shows its message.
    openList();
}

void RegistrationWindow::remove()
{
    // Deleting works only in browse mode and acts on the ticked rows through deleteMarked. The
    // list is reopened only when that reports success.
    if (m_mode != Mode::Browse || !allowed(access::Right::Delete))
        return;
    if (!AskYesNo(texts::gloRs(QStringLiteral("IsDeleteHistory")), QStringLiteral("YES"), this))
        return;
    if (deleteMarked())
        openList();
}

void RegistrationWindow::refresh()
{
    openList();
}

bool RegistrationWindow::guarded(const std::function<bool()>& work)
{
    try {
        // Returns work's own result. A DbError is caught and shown with the read/write error text
        // and the exception's message, then false is returned; other exceptions are not caught
        // here.
        return work();
    } catch (const data::DbError& e) {
        ShowInfo(texts::gloRs(QStringLiteral("DbReadWriteError")) + QStringLiteral("\n") + QString::fromUtf8(e.what()),
            this);
        return false;
    }
}

} // namespace horalog::ui
