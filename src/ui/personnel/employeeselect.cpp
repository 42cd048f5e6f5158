/*
 * Builds the search bar that finds employees in a personnel tree, and the modal picker that
 * gathers chosen employees into a sorted list. The search bar reads the checked radio button and
 * the mixed box only when a search runs, and it finds nothing until setTree has given it a tree.
 * The picker hands its tree to the search bar and fills the tree from the factory's connection
 * when a factory exists. It keeps the chosen employees keyed by the work number in column 0, and
 * selectedEmployees reads them back after the dialog closes.
 */
#include "ui/personnel/employeeselect.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// Looks up the shown text for a Latin-1 key through gloRs, so every caption here follows the
// program's language.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

} // namespace

TframeEmplSelect::TframeEmplSelect(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("frameEmplSelect"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtSearch"));
    m_edit->setClearButtonEnabled(true);
    m_find = new QPushButton(t("Find"), this);
    m_find->setObjectName(QStringLiteral("btnFind"));
    m_find->setAutoDefault(false);
    m_name = new QRadioButton(t("EMPNAM"), this);
    m_name->setObjectName(QStringLiteral("rbName"));
    m_name->setChecked(true);
    m_workNumber = new QRadioButton(t("EmplID"), this);
    m_workNumber->setObjectName(QStringLiteral("rbGh"));
    m_enrolNumber = new QRadioButton(t("EMPCAR"), this);
    m_enrolNumber->setObjectName(QStringLiteral("rbKh"));
    m_mixed = new QCheckBox(t("MixSearch"), this);
    m_mixed->setObjectName(QStringLiteral("ckMix"));
    m_mixed->setChecked(true);
    grid->addWidget(m_edit, 0, 0, 1, 3);
    grid->addWidget(m_find, 0, 3);
    grid->addWidget(m_name, 1, 0);
    grid->addWidget(m_workNumber, 1, 1);
    grid->addWidget(m_enrolNumber, 1, 2);
    grid->addWidget(m_mixed, 1, 3);
    // Searching chooses what is shown; it stays usable without change rights.
    markRightsExempt(this);

    // Typing searches again from the first node on each change, so the match follows the growing
    // text; Return and the button pass the current node instead, so repeated presses step on to
    // further matches.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) { FindInTree(text, true); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { FindInTree(m_edit->text(), false); });
    connect(m_find, &QPushButton::clicked, this, [this] { FindInTree(m_edit->text(), false); });
}

bool TframeEmplSelect::FindInTree(const QString& text, bool fromStart)
{
    // With no tree set or an empty text nothing is searched and the current node stays as it was.
    if (!m_tree || text.isEmpty())
        return false;
    // Name is the field used when neither number button is checked.
    personnel::PersonSearchField field = personnel::PersonSearchField::Name;
    if (m_workNumber->isChecked())
        field = personnel::PersonSearchField::WorkNumber;
    else if (m_enrolNumber->isChecked())
        field = personnel::PersonSearchField::EnrolNumber;
    // A start of -1 asks findNext to begin at the first node; otherwise it is given the tree's
    // current node as the point to search on from.
    const int found
        = m_tree->tree().findNext(text, field, m_mixed->isChecked(), fromStart ? -1 : m_tree->currentNode());
    if (found < 0)
        return false;
    m_tree->selectNode(found);
    return true;
}

TFEmployeeSelect::TFEmployeeSelect(QWidget* parent)
    : TFBaseForm(QStringLiteral("FEmployeeSelect"), 0, parent)
{
    setWindowTitle(t("EmployeeSelection"));
    resize(900, 540);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;

    auto* left = new QVBoxLayout;
    m_search = new TframeEmplSelect(this);
    m_tree = new PersonTreeView(this);
    m_search->setTree(m_tree);
    left->addWidget(m_search);
    left->addWidget(m_tree, 1);
    body->addLayout(left, 3);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    struct Button {
        const char* name;
        const char* key;
        void (TFEmployeeSelect::*run)();
    };
    // Each button carries a pointer to its member slot, so all four are built, named and connected
    // in the loop below.
    const Button buttons[] = {
        {"BtnAdd2", "Add2", &TFEmployeeSelect::addChecked},
        {"btnAddAll", "AddAll", &TFEmployeeSelect::addAll},
        {"btnDel", "Del", &TFEmployeeSelect::removeSelected},
        {"btnDelAll", "DelAll", &TFEmployeeSelect::removeAll},
    };
    for (const Button& b : buttons) {
        auto* p = new QPushButton(t(b.key), this);
        p->setObjectName(QString::fromLatin1(b.name));
        p->setAutoDefault(false);
        middle->addWidget(p);
        connect(p, &QPushButton::clicked, this, b.run);
    }
    middle->addStretch(1);
    body->addLayout(middle);

    auto* right = new QVBoxLayout;
    auto* label = new QLabel(t("SelectedEmployee"), this);
    label->setObjectName(QStringLiteral("lblSelectedEmployee"));
    m_selected = new QTreeWidget(this);
    m_selected->setObjectName(QStringLiteral("lvSelected"));
    m_selected->setRootIsDecorated(false);
    m_selected->setColumnCount(3);
    m_selected->setHeaderLabels({t("EmplID"), t("EMPCAR"), t("EMPNAM")});
    m_selected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_selected->setSortingEnabled(true);
    m_selected->sortByColumn(0, Qt::AscendingOrder);
    m_selected->setColumnWidth(0, 80);
    m_selected->setColumnWidth(1, 80);
    markRightsExempt(m_selected);
    right->addWidget(label);
    right->addWidget(m_selected, 1);
    body->addLayout(right, 2);
    layout->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* ok = new QPushButton(t("Confirm"), this);
    ok->setObjectName(QStringLiteral("BtnConfirm"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(t("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BtnClose"));
    cancel->setAutoDefault(false);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A node activated in the tree is added on its own; addEmployee refuses nodes that are not
    // employees.
    connect(m_tree, &PersonTreeView::employeeActivated, this, [this](int node) { addEmployee(node); });
    connect(m_selected, &QTreeWidget::itemDoubleClicked, this, [this] { removeSelected(); });
    finishSetup();
    // "BtnClose" is the close button elsewhere; here it cancels the choice.
    cancel->setText(t("Cancel"));

    // Without a factory the tree stays empty until load() is called; a DbError is shown rather
    // than thrown, so the dialog still opens.
    if (TFactoryEx* f = TFactoryEx::instance()) {
        try {
            load(f->connection(), f->context().Period);
        } catch (const data::DbError& e) {
            ShowInfo(readErrorText(e), this);
        }
    }
}

void TFEmployeeSelect::load(data::Connection& db, const data::Period& period)
{
    m_tree->load(db, period);
}

bool TFEmployeeSelect::addEmployee(int node)
{
    const auto& tree = m_tree->tree();
    // The index is checked against the tree's size before node() is read, so a node of -1 or of
    // tree.size() returns false.
    if (node < 0 || node >= tree.size() || !tree.node(node).isEmployee())
        return false;
    const auto& n = tree.node(node);
    // A work number is listed once (compared exactly, as stored).
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i)
        if (m_selected->topLevelItem(i)->text(0) == n.id)
            return false;
    // The columns follow the header: id, code as the enrol number, caption as the name; with
    // sorting on, the row is placed in work-number order.
    auto* item = new QTreeWidgetItem({n.id, n.code, n.caption});
    m_selected->addTopLevelItem(item);
    return true;
}

void TFEmployeeSelect::addNodes(const std::vector<int>& nodes)
{
    const auto& tree = m_tree->tree();
    // The set starts with the listed work numbers and grows as rows are queued, so repeats are
    // skipped both against the list and within the batch: nodes with ids A, B, A while A is listed
    // add only B.
    QSet<QString> listed;
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i)
        listed.insert(m_selected->topLevelItem(i)->text(0));
    QList<QTreeWidgetItem*> items;
    // The nodes are not range-checked here; the callers pass the tree's own order or the model's
    // checked employee nodes.
    for (int node : nodes) {
        const auto& n = tree.node(node);
        if (!n.isEmployee() || listed.contains(n.id))
            continue;
        listed.insert(n.id);
        items << new QTreeWidgetItem({n.id, n.code, n.caption});
    }
    // Sorted once after the whole batch, not after each row.
    m_selected->setSortingEnabled(false);
    m_selected->addTopLevelItems(items);
    // Turning sorting back on sorts the whole list once by its current sort column.
    m_selected->setSortingEnabled(true);
}

void TFEmployeeSelect::addChecked()
{
    addNodes(m_tree->personModel()->checkedEmployeeNodes());
}

void TFEmployeeSelect::addAll()
{
    addNodes(m_tree->tree().order());
}

void TFEmployeeSelect::removeSelected()
{
    // Deleting a QTreeWidgetItem takes it out of its widget, so this removes exactly the selected
    // rows.
    qDeleteAll(m_selected->selectedItems());
}

void TFEmployeeSelect::removeAll()
{
    m_selected->clear();
}

QList<SelectedEmployee> TFEmployeeSelect::selectedEmployees() const
{
    QList<SelectedEmployee> out;
    // Rows come out in their shown order, which is the sort order at the time of the call.
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_selected->topLevelItem(i);
        out.push_back({item->text(0), item->text(1), item->text(2)});
    }
    return out;
}

std::optional<QList<SelectedEmployee>> TFEmployeeSelect::pick(QWidget* parent)
{
    // The dialog lives on the stack, so its list is read before it is destroyed; Cancel gives
    // nullopt, while OK with an empty list gives an empty list.
    TFEmployeeSelect w(parent);
    if (w.exec() != QDialog::Accepted)
        return std::nullopt;
    return w.selectedEmployees();
}

} // namespace horalog::ui
