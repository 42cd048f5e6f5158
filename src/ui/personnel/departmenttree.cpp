/*
 * Builds and keeps the department tree. FillDeptTree clears a QTreeWidget, adds a root captioned
 * by the "DEPNAM" text, and hangs each shown department row under the nearest ancestor code
 * already placed, storing the code in an extra item data role. DepartmentTreeView wraps that fill.
 * It blocks its own signals while refilling, so its owner hears only about the final current node.
 * It then makes the previously current department current again by code, or the root. Lookups by
 * code walk every item from the root down; the root holds no code, so an empty code stands for it.
 */
#include "ui/personnel/departmenttree.h"

#include "personnel/departments.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QHeaderView>
#include <QStyle>

namespace horalog::ui {

namespace {

// The code sits in column 0 under a role one past Qt::UserRole, so the caption text stays free for
// the department name.
constexpr int kCodeRole = Qt::UserRole + 1;

QIcon departmentIcon(bool open)
{
    return QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
}

} // namespace

void TMyTreeViewMethod::FillDeptTree(const std::vector<data::DepartmentRow>& rows, QTreeWidget* tree)
{
    // The wait cursor and the paused repaint last until the whole tree is built, so the user sees
    // one finished redraw.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tree->setUpdatesEnabled(false);
    tree->clear();
    auto* root = new QTreeWidgetItem(tree);
    root->setText(0, texts::gloRs(QStringLiteral("DEPNAM")));
    root->setIcon(0, departmentIcon(true));

    // The rows are copied so their codes can be trimmed and sorted without touching the caller's
    // vector. A parent's code is a prefix of its children's and so sorts before them, for example
    // "01" < "0101" < "02". The sort is stable, so among equal codes the first row keeps first
    // place.
    std::vector<data::DepartmentRow> sorted = rows;
    for (auto& r : sorted)
        r.DEPTID = QString::fromStdString(r.DEPTID).trimmed().toStdString();
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const data::DepartmentRow& a, const data::DepartmentRow& b) { return a.DEPTID < b.DEPTID; });
    QHash<QString, QTreeWidgetItem*> byCode;
    for (const auto& r : sorted) {
        // Codes that personnel::isShownDepartmentCode rejects get no node at all.
        if (!personnel::isShownDepartmentCode(r.DEPTID))
            continue;
        const QString code = QString::fromStdString(r.DEPTID);
        // A repeated code keeps only its first row, so byCode maps each code to exactly one node.
        if (byCode.contains(code))
            continue;
        QTreeWidgetItem* parent = root;
        // Tries ancestors nearest first by chopping two characters each step. For "010203" it
        // looks up "0102", then "01". The first one already placed becomes the parent, otherwise
        // the root. The sort guarantees every existing ancestor was placed earlier.
        for (QString p = code.left(code.size() - 2); !p.isEmpty(); p.chop(2)) {
            if (auto* found = byCode.value(p)) {
                parent = found;
                break;
            }
        }
        byCode.insert(code, addDepartmentNode(parent, code, QString::fromStdString(r.DEPNAM).trimmed()));
    }
    // Only the root is expanded; deeper levels stay collapsed.
    root->setExpanded(true);
    tree->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

int TMyTreeViewMethod::LevelOf(const QString& pattern, const QString& code)
{
    return personnel::LevelOf(pattern.toStdString(), code.toStdString());
}

QString TMyTreeViewMethod::nodeCode(const QTreeWidgetItem* node)
{
    // A null node and the root, which never gets a code set, both give an empty code.
    return node ? node->data(0, kCodeRole).toString() : QString();
}

void TMyTreeViewMethod::setNodeCode(QTreeWidgetItem* node, const QString& code)
{
    node->setData(0, kCodeRole, code);
}

QTreeWidgetItem* TMyTreeViewMethod::addDepartmentNode(QTreeWidgetItem* parent, const QString& code, const QString& name)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setIcon(0, departmentIcon(false));
    setNodeCode(item, code);
    return item;
}

DepartmentTreeView::DepartmentTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("DeptTreeView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Choosing a department only chooses what is shown.
    markRightsExempt(this);
    // A null current item, as happens while the tree is cleared, emits nothing.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (current)
            emit currentDepartmentChanged(TMyTreeViewMethod::nodeCode(current), current->text(0));
    });
}

void DepartmentTreeView::reload(data::Connection& db)
{
    fill(data::departmentRows(db));
}

void DepartmentTreeView::fill(const std::vector<data::DepartmentRow>& rows)
{
    // The code is read before the refill destroys the items. An empty code, meaning the root was
    // current, maps back to the root through itemOfCode.
    const QString keep = currentItem() ? currentDepartmentCode() : QString();
    const bool hadCurrent = currentItem() != nullptr;
    {
        // The blocker ends with this block, before setCurrentItem below, so only the final choice
        // of current node is emitted.
        const QSignalBlocker block(this);
        TMyTreeViewMethod::FillDeptTree(rows, this);
    }
    // When nothing was current before, or the kept code no longer exists, the root becomes
    // current.
    QTreeWidgetItem* item = hadCurrent ? itemOfCode(keep) : nullptr;
    setCurrentItem(item ? item : rootItem());
}

QTreeWidgetItem* DepartmentTreeView::itemOfCode(const QString& code) const
{
    QTreeWidgetItem* root = rootItem();
    if (!root || code.isEmpty())
        return root;
    // The iterator visits the root and every descendant in pre-order; the first node holding the
    // code wins.
    QTreeWidgetItemIterator it(root);
    for (; *it; ++it)
        if (TMyTreeViewMethod::nodeCode(*it) == code)
            return *it;
    return nullptr;
}

QString DepartmentTreeView::currentDepartmentCode() const
{
    return TMyTreeViewMethod::nodeCode(currentItem());
}

QString DepartmentTreeView::currentDepartmentName() const
{
    return currentItem() ? currentItem()->text(0) : QString();
}

bool DepartmentTreeView::isRootCurrent() const
{
    // The null check keeps an empty tree, where both sides are null, from counting as root
    // current.
    return currentItem() && currentItem() == rootItem();
}

bool DepartmentTreeView::selectDepartment(const QString& code)
{
    QTreeWidgetItem* item = itemOfCode(code);
    if (!item)
        return false;
    // Every ancestor is expanded so that the chosen node is visible before scrolling to it.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

} // namespace horalog::ui
