/*
 * Shows a personnel::PersonTree as a Qt tree with one top-level row: every index carries its node
 * number as internal id, m_row gives each node's row under its parent, and m_checks holds one
 * check state per node. Checking runs setChecked → setSubtree (the whole subtree) →
 * updateAncestors (recomputes parents, stopping at the first unchanged one) → emitSubtreeChanged →
 * checksChanged. columnKind maps the optional entry-date and card columns onto their kinds.
 * PersonTreeView owns the model, forwards its signals and current node, and TVtHelper fills it.
 */
#include "ui/personnel/persontreeview.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>

namespace horalog::ui {

using personnel::PersonNode;
using personnel::PersonTree;

PersonTreeModel::PersonTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Starts from the tree that build gives for no departments and no employees, so m_checks and
    // m_row are sized before any view asks for data.
    setTree(PersonTree::build({}, {}));
}

void PersonTreeModel::setTree(PersonTree tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    // Both vectors are indexed by node number, so they are resized inside the reset together with
    // m_tree; a new tree always starts with every check cleared.
    m_checks.assign(static_cast<size_t>(m_tree.size()), Qt::Unchecked);
    m_row.assign(static_cast<size_t>(m_tree.size()), 0);
    // Each node's row is its position in its parent's children list. Example: children [4, 7] give
    // m_row[4] = 0 and m_row[7] = 1. A node that is nobody's child keeps 0, which matches the
    // single top-level row index() creates.
    for (const PersonNode& n : m_tree.nodes())
        for (size_t r = 0; r < n.children.size(); ++r)
            m_row[static_cast<size_t>(n.children[r])] = static_cast<int>(r);
    endResetModel();
}

void PersonTreeModel::setShowEntryDate(bool show)
{
    if (show == m_showEntryDate)
        return;
    // The column count changes, so the views need a full reset rather than a data change.
    beginResetModel();
    m_showEntryDate = show;
    endResetModel();
}

void PersonTreeModel::setShowCard(bool show)
{
    if (show == m_showCard)
        return;
    beginResetModel();
    m_showCard = show;
    endResetModel();
}

// Columns 0 to 2 are fixed. With only the card shown, columnCount is 4 and column 3 reads as
// CardColumn; with only the entry date it stays EntryDateColumn; with both, the card is column 4.
int PersonTreeModel::columnKind(int column) const
{
    if (column == EntryDateColumn && !m_showEntryDate)
        return CardColumn;
    return column;
}

QModelIndex PersonTreeModel::indexOfNode(int node, int column) const
{
    if (node < 0 || node >= m_tree.size())
        return {};
    // The internal id is the node number and the row comes from m_row, so this index equals the
    // one index() builds for the same node.
    return createIndex(m_row[static_cast<size_t>(node)], column, static_cast<quintptr>(node));
}

int PersonTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

Qt::CheckState PersonTreeModel::checkState(int node) const
{
    // Out-of-range nodes, including -1 from nodeOf, answer Unchecked instead of indexing the
    // vector.
    return node >= 0 && node < m_tree.size() ? m_checks[static_cast<size_t>(node)] : Qt::Unchecked;
}

void PersonTreeModel::setChecked(int node, bool checked)
{
    if (node < 0 || node >= m_tree.size())
        return;
    // Order matters: the subtree must hold its new state before updateAncestors reads the
    // children, and the signals come only after all states are set.
    setSubtree(node, checked ? Qt::Checked : Qt::Unchecked);
    updateAncestors(node);
    emitSubtreeChanged(node);
    emit checksChanged();
}

void PersonTreeModel::setAllChecked(bool checked)
{
    // Node 0 is the top-level node (index() gives it internal id 0 and parent() treats it as
    // parentless), so this checks or clears every node; on an empty tree setChecked returns at
    // once.
    setChecked(0, checked);
}

void PersonTreeModel::setSubtree(int node, Qt::CheckState state)
{
    // Walks the subtree with an explicit stack; visiting order does not matter because every node
    // gets the same state.
    std::vector<int> stack{node};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        m_checks[static_cast<size_t>(i)] = state;
        for (int c : m_tree.node(i).children)
            stack.push_back(c);
    }
}

void PersonTreeModel::updateAncestors(int node)
{
    // Climbs parent links until -1, recomputing each parent from all its children.
    for (int p = m_tree.node(node).parent; p >= 0; p = m_tree.node(p).parent) {
        bool any = false;
        bool all = true;
        for (int c : m_tree.node(p).children) {
            const Qt::CheckState s = m_checks[static_cast<size_t>(c)];
            any = any || s != Qt::Unchecked;
            all = all && s == Qt::Checked;
        }
        // Example: children Checked and Unchecked give any = true, all = false, so
        // PartiallyChecked; a partly checked child also counts as any but not all.
        const Qt::CheckState state = all ? Qt::Checked : any ? Qt::PartiallyChecked : Qt::Unchecked;
        // A parent whose state is unchanged leaves everything above it unchanged too, so the walk
        // stops and emits nothing more.
        if (m_checks[static_cast<size_t>(p)] == state)
            break; // nothing above changes either
        m_checks[static_cast<size_t>(p)] = state;
        const QModelIndex i = indexOfNode(p);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

// Emits one change for the node itself, then one range per parent in the subtree, from its first
// child's row to its last, since siblings occupy consecutive rows; only column 0 is covered
// because only the caption column shows a check.
void PersonTreeModel::emitSubtreeChanged(int node)
{
    const QModelIndex self = indexOfNode(node);
    emit dataChanged(self, self, {Qt::CheckStateRole});
    std::vector<int> stack{node};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const auto& children = m_tree.node(i).children;
        if (children.empty())
            continue;
        emit dataChanged(indexOfNode(children.front()), indexOfNode(children.back()), {Qt::CheckStateRole});
        for (int c : children)
            if (!m_tree.node(c).children.empty())
                stack.push_back(c);
    }
}

std::vector<int> PersonTreeModel::checkedEmployeeNodes() const
{
    std::vector<int> out;
    // Only employees that are fully Checked are returned, in the order m_tree.order() gives.
    for (int i : m_tree.order())
        if (m_tree.node(i).isEmployee() && m_checks[static_cast<size_t>(i)] == Qt::Checked)
            out.push_back(i);
    return out;
}

QStringList PersonTreeModel::checkedEmployeeIds() const
{
    QStringList ids;
    for (int i : checkedEmployeeNodes())
        ids << m_tree.node(i).id;
    return ids;
}

QStringList PersonTreeModel::checkedDepartmentCodes(bool topmostOnly) const
{
    QStringList codes;
    for (int i : m_tree.order()) {
        const PersonNode& n = m_tree.node(i);
        if (!n.isDepartment() || m_checks[static_cast<size_t>(i)] != Qt::Checked)
            continue;
        // With topmostOnly, a checked department whose direct parent is a checked department is
        // dropped, because checking that parent already covers it. Example: A checked with child B
        // checked gives only A's code.
        if (topmostOnly && n.parent >= 0 && m_tree.node(n.parent).isDepartment()
            && m_checks[static_cast<size_t>(n.parent)] == Qt::Checked)
            continue;
        codes << n.code;
    }
    return codes;
}

int PersonTreeModel::rowCount(const QModelIndex& parent) const
{
    // The top level holds a single row, node 0, when the tree has any node.
    if (!parent.isValid())
        return m_tree.size() > 0 ? 1 : 0;
    // Children hang only under column 0, as Qt trees expect.
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(m_tree.node(nodeOf(parent)).children.size());
}

int PersonTreeModel::columnCount(const QModelIndex&) const
{
    return 3 + (m_showEntryDate ? 1 : 0) + (m_showCard ? 1 : 0);
}

QModelIndex PersonTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // The column bound follows the current count, so it shrinks when optional columns are hidden.
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row == 0 && m_tree.size() > 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
    const auto& children = m_tree.node(nodeOf(parent)).children;
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex PersonTreeModel::parent(const QModelIndex& child) const
{
    const int node = nodeOf(child);
    // Both -1 (invalid) and 0 (the top node) answer an invalid parent.
    if (node <= 0)
        return {};
    // indexOfNode defaults to column 0, as parents must be.
    return indexOfNode(m_tree.node(node).parent);
}

QVariant PersonTreeModel::data(const QModelIndex& index, int role) const
{
    const int node = nodeOf(index);
    if (node < 0)
        return {};
    const PersonNode& n = m_tree.node(node);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (columnKind(index.column())) {
        case CaptionColumn:
            return n.caption;
        case IdColumn:
            return n.id;
        case CodeColumn:
            // Departments show no code or card here, although currentDepartmentCode still reads
            // their code.
            return n.isEmployee() ? n.code : QString();
        case EntryDateColumn:
            return n.entryDate;
        case CardColumn:
            return n.isEmployee() ? n.card : QString();
        }
        return {};
    case Qt::CheckStateRole:
        // The check box appears only in the caption column, matching flags().
        if (index.column() == CaptionColumn)
            return m_checks[static_cast<size_t>(node)];
        return {};
    case Qt::DecorationRole:
        if (index.column() != CaptionColumn)
            return {};
        // Employees get a file icon; every other node gets a folder icon.
        return QApplication::style()->standardIcon(n.isEmployee() ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    case Qt::ForegroundRole:
        // Someone who left during the period is listed, drawn apart.
        if (n.isEmployee() && n.leaveDate.isValid())
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    // Lets views read the node number without knowing the internal id.
    case NodeRole:
        return node;
    default:
        return {};
    }
}

bool PersonTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only check-state changes in the caption column are accepted; any value but Unchecked,
    // including PartiallyChecked, checks the whole subtree.
    if (role != Qt::CheckStateRole || index.column() != CaptionColumn || !index.isValid())
        return false;
    setChecked(nodeOf(index), value.toInt() != Qt::Unchecked);
    return true;
}

Qt::ItemFlags PersonTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CaptionColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant PersonTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Header titles follow columnKind, so column 3 is titled for the card when the entry date is
    // hidden.
    switch (columnKind(section)) {
    case CaptionColumn:
        return texts::gloRs(QStringLiteral("EmployeeList"));
    case IdColumn:
        return texts::gloRs(QStringLiteral("EmplID"));
    case CodeColumn:
        return texts::gloRs(QStringLiteral("EMPCAR"));
    case EntryDateColumn:
        return texts::gloRs(QStringLiteral("EMPENT"));
    case CardColumn:
        return texts::gloRs(QStringLiteral("EMPSPA"));
    }
    return {};
}

PersonTreeView::PersonTreeView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new PersonTreeModel(this))
{
    setObjectName(QStringLiteral("VtEmplList"));
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    // Only the three fixed columns get widths; the last visible column stretches.
    setColumnWidth(PersonTreeModel::CaptionColumn, 240);
    setColumnWidth(PersonTreeModel::IdColumn, 80);
    setColumnWidth(PersonTreeModel::CodeColumn, 80);
    // Ticking people chooses whom a window works on, not data of the tree.
    markRightsExempt(this);
    connect(m_model, &PersonTreeModel::checksChanged, this, &PersonTreeView::checksChanged);
    // An invalid current index is reported as node -1.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { emit currentNodeChanged(m_model->nodeOf(current)); });
    // A double-click on any column of an employee row counts; department rows are ignored.
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const int node = m_model->nodeOf(index);
        if (node >= 0 && tree().node(node).isEmployee())
            emit employeeActivated(node);
    });
}

void PersonTreeView::load(data::Connection& db, const data::Period& period)
{
    // PersonTree::load runs before setTree, so a thrown data::DbError leaves the tree unchanged
    // and no wait cursor set.
    setTree(PersonTree::load(db, period));
}

void PersonTreeView::setTree(PersonTree tree)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->setTree(std::move(tree));
    // On an empty tree indexOfNode(0) is invalid, so nothing is expanded or made current.
    expand(m_model->indexOfNode(0));
    setCurrentIndex(m_model->indexOfNode(0));
    QApplication::restoreOverrideCursor();
}

int PersonTreeView::currentNode() const
{
    return m_model->nodeOf(currentIndex());
}

bool PersonTreeView::isEmployeeCurrent() const
{
    const int n = currentNode();
    return n >= 0 && tree().node(n).isEmployee();
}

QString PersonTreeView::currentEmployeeId() const
{
    return isEmployeeCurrent() ? tree().node(currentNode()).id : QString();
}

// An employee whose parent is not a department, such as one hanging under the top node, answers an
// empty code.
QString PersonTreeView::currentDepartmentCode() const
{
    const int n = currentNode();
    if (n < 0)
        return {};
    const PersonNode& node = tree().node(n);
    if (node.isDepartment())
        return node.code;
    if (node.isEmployee() && node.parent >= 0 && tree().node(node.parent).isDepartment())
        return tree().node(node.parent).code;
    return {};
}

void PersonTreeView::selectNode(int node)
{
    const QModelIndex i = m_model->indexOfNode(node);
    if (!i.isValid())
        return;
    // Expands every ancestor first so the row is visible before it becomes current and is scrolled
    // to; an unknown node is ignored.
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(i);
    scrollTo(i);
}

void TVtHelper::BuildPersonTree(PersonTreeView* tree, data::Connection& db, const data::Period& period)
{
    tree->load(db, period);
}

void TVtHelper::BuildPersonTree(PersonTreeView* tree, const std::vector<data::DepartmentRow>& departments,
    const std::vector<data::TreeEmployeeRow>& employees)
{
    tree->setTree(PersonTree::build(departments, employees));
}

} // namespace horalog::ui
