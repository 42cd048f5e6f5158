/*
 * Manages users and their rights. A grid lists user names, a group box edits the selected name and
 * password, and a check tree shows rights per window. reload() reads all users into m_users and
 * the model, and selectUser() copies one record into the editors and, through setTreeRights(),
 * into the tree. saveUser() turns the tree back into a rights string with treeRights() and writes
 * it through data::saveUser. m_loadingTree keeps tick changes made by the code from re-entering
 * the tree's itemChanged handler.
 */
#include "ui/security/rightswindow.h"

#include "access/rights.h"
#include "data/dberror.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {
// Item data roles: kGroupRole holds a window's rights group number, and kPosRole holds the
// position within that group, 1 for the window right itself and 2 to 10 for the nine operations.
// Heading nodes carry neither role, so they read as 0.
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kPosRole = Qt::UserRole + 2;
} // namespace

TFormSecurity::TFormSecurity(QWidget* parent)
    : TSenBasic(QStringLiteral("FormSecurity"), 22, parent)
{
    setWindowTitle(QStringLiteral("权限设置"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_buttons = new ui::TFrameBtn1(this);
    // Print and export are hidden; the other frame actions are wired below.
    m_buttons->button(QStringLiteral("PrintBtn"))->hide();
    m_buttons->button(QStringLiteral("ExportBtn"))->hide();
    outer->addWidget(m_buttons);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(6, 6, 3, 6);
    m_model = new QStandardItemModel(0, 1, this);
    m_model->setHeaderData(0, Qt::Horizontal, QStringLiteral("用户名"));
    ui::setFieldNames(m_model, {QStringLiteral("USENAM")});
    m_grid = new ui::GridView(left);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    ll->addWidget(m_grid, 1);

    auto* edit = new QGroupBox(left);
    edit->setObjectName(QStringLiteral("gbUser"));
    auto* form = new QFormLayout(edit);
    m_name = new QLineEdit(edit);
    m_name->setObjectName(QStringLiteral("edtUserName"));
    m_name->setMaxLength(20);
    m_password = new QLineEdit(edit);
    m_password->setObjectName(QStringLiteral("edtNewPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit(edit);
    m_confirm->setObjectName(QStringLiteral("edtPsdConfirm"));
    m_confirm->setEchoMode(QLineEdit::Password);
    form->addRow(texts::gloRs(QStringLiteral("User")), m_name);
    form->addRow(texts::gloRs(QStringLiteral("NewPsd")), m_password);
    form->addRow(texts::gloRs(QStringLiteral("PsdConfirm")), m_confirm);
    ll->addWidget(edit);

    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("CheckTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    split->addWidget(left);
    split->addWidget(m_tree);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    outer->addWidget(split, 1);

    auto* status = new ui::TStatusBarEx({200, 150, 180, 50}, this);
    status->setPanelText(0, ui::operatorPanelText(userName()));
    outer->addWidget(status);

    // F1 with focus anywhere in the window sets m_adminFlag, which every later saveUser() passes
    // to data::saveUser.
    auto* f1 = new QAction(this);
    f1->setObjectName(QStringLiteral("PasBtn"));
    f1->setShortcut(Qt::Key_F1);
    f1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QWidget::addAction(f1);
    connect(f1, &QAction::triggered, this, [this] { m_adminFlag = true; });

    connect(m_buttons->action(QStringLiteral("AddBtn")), &QAction::triggered, this, &TFormSecurity::addUser);
    connect(m_buttons->action(QStringLiteral("UpdateBtn")), &QAction::triggered, this, &TFormSecurity::modifyUser);
    connect(m_buttons->action(QStringLiteral("SaveBtn")), &QAction::triggered, this, &TFormSecurity::saveUser);
    connect(m_buttons->action(QStringLiteral("DelBtn")), &QAction::triggered, this, &TFormSecurity::deleteUser);
    connect(m_buttons->action(QStringLiteral("CloseBtn")), &QAction::triggered, this, &TSenBasic::closeWindow);
    // Moving to another row goes through selectUser(), which drops unsaved edits and leaves add
    // mode.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& cur) { selectUser(cur.row()); });

    // The tree must exist before reload(), whose selectUser() ticks it. setEditing(false) starts
    // the editors read-only.
    buildTree();
    finishSetup();
    setEditing(false);
    reload();
}

// Fills the tree from access::rightsTree(): each heading becomes an auto-tristate top node, each
// window a checkable node, and each of its operations a child. Window nodes are kept out of
// auto-tristate so their state comes from showOperations(), not from Qt.
void TFormSecurity::buildTree()
{
    m_tree->clear();
    const auto& ops = access::rightsOperationKeys();
    for (const access::RightsTreeHeading& h : access::rightsTree()) {
        const QString heading = texts::resources()->isChinese() ? QString::fromUtf8(h.builtIn)
                                                                : texts::gloRs(QString::fromLatin1(h.textKey));
        auto* top = new QTreeWidgetItem(m_tree, {heading});
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        top->setCheckState(0, Qt::Unchecked);
        for (const access::RightsTreeWindow& w : h.windows) {
            // In Chinese the tree keeps its own captions where the text table
            // has another word for the same window.
            const QString t = texts::resources()->isChinese() ? QString::fromUtf8(w.builtIn)
                                                              : texts::gloRs(QString::fromLatin1(w.textKey));
            auto* node = new QTreeWidgetItem(top, {t});
            // The window node is ticked when all nine operations are, partly
            // ticked when some are; only a fully ticked node grants the
            // window's own right. A window right without operations (the
            // window opens read-only) shows as a ticked node on its own.
            node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
            node->setData(0, kGroupRole, w.group);
            node->setData(0, kPosRole, 1);
            node->setCheckState(0, Qt::Unchecked);
            // Exactly nine operation nodes per window; treeRights() and setTreeRights() read them
            // as slots 1 to 9 after the window slot of each group.
            for (int i = 0; i < 9; ++i) {
                auto* op = new QTreeWidgetItem(node, {texts::gloRs(QString::fromLatin1(ops[i]))});
                op->setFlags(op->flags() | Qt::ItemIsUserCheckable);
                op->setData(0, kGroupRole, w.group);
                op->setData(0, kPosRole, i + 2);
                op->setCheckState(0, Qt::Unchecked);
            }
        }
        top->setExpanded(true);
    }
    // Ticking or unticking a window node by hand does the same to its nine
    // operations; ticking an operation shows in its window node.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Changes made by setTreeRights() or by this handler's own cascade return here, so one
        // click does not recurse.
        if (m_loadingTree)
            return;
        const int pos = item->data(0, kPosRole).toInt();
        m_loadingTree = true;
        // Only a definite ticked or unticked window node is copied to its operations; a partial
        // state is never pushed down. Heading nodes have position 0 and match neither branch.
        if (pos == 1 && item->checkState(0) != Qt::PartiallyChecked) {
            for (int i = 0; i < item->childCount(); ++i)
                item->child(i)->setCheckState(0, item->checkState(0));
        } else if (pos > 1) {
            // Passing false means that unticking the last ticked operation turns the window node
            // unticked, which also drops the window right.
            showOperations(item->parent(), false);
        }
        m_loadingTree = false;
    });
}

// Derives a window node's tick from its operations. All ticked gives Checked, and some ticked
// gives PartiallyChecked. None ticked gives Checked only when windowRight is true. With 3 of 9
// ticked the node shows partly ticked, whatever windowRight is.
void TFormSecurity::showOperations(QTreeWidgetItem* windowNode, bool windowRight)
{
    int ticked = 0;
    for (int i = 0; i < windowNode->childCount(); ++i)
        if (windowNode->child(i)->checkState(0) == Qt::Checked)
            ++ticked;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (ticked == windowNode->childCount())
        state = Qt::Checked;
    else if (ticked == 0)
        state = windowRight ? Qt::Checked : Qt::Unchecked;
    windowNode->setCheckState(0, state);
}

// Linear search of the window nodes under every heading for the first one with that group. It
// returns null when no window carries the group, and the callers skip that group.
QTreeWidgetItem* TFormSecurity::windowNode(int group) const
{
    for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
        QTreeWidgetItem* top = m_tree->topLevelItem(t);
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->data(0, kGroupRole).toInt() == group)
                return top->child(i);
    }
    return nullptr;
}

// Maps a right to its node by numeric value: below 2 gives the window node itself, and 2 to 10
// give the operation at child index value−2. For example, 4 gives the third operation.
QTreeWidgetItem* TFormSecurity::operationNode(int group, access::Right right) const
{
    QTreeWidgetItem* w = windowNode(group);
    const int pos = static_cast<int>(right);
    if (!w || pos < 2)
        return w;
    return w->child(pos - 2);
}

// Flattens the tree into one bool per slot, kRightsGroupLength slots per group, with groups
// numbered from 1. Slot 0 of a group is the window right and slots 1 to 9 are the operations, so
// group 3 starts at 2×kRightsGroupLength. Groups with no window in the tree stay all false.
// access::rightsFromTicks then builds the stored string.
QString TFormSecurity::treeRights() const
{
    std::vector<bool> ticks(access::kRightsGroupCount * access::kRightsGroupLength, false);
    for (int g = 1; g <= access::kRightsGroupCount; ++g) {
        QTreeWidgetItem* w = windowNode(g);
        if (!w)
            continue;
        const int base = (g - 1) * access::kRightsGroupLength;
        // A partly ticked window node does not grant the window's right.
        ticks[base] = w->checkState(0) == Qt::Checked;
        for (int i = 0; i < w->childCount(); ++i)
            ticks[base + 1 + i] = w->child(i)->checkState(0) == Qt::Checked;
    }
    return access::rightsFromTicks(ticks);
}

// The reverse of treeRights(): it ticks the operations from the decoded string, then lets
// showOperations() set the window node, using the stored window right only when no operation is
// ticked. m_loadingTree is held for the whole pass, so the itemChanged handler does nothing
// meanwhile.
void TFormSecurity::setTreeRights(const QString& rights)
{
    const std::vector<bool> ticks = access::ticksFromRights(rights);
    m_loadingTree = true;
    for (int g = 1; g <= access::kRightsGroupCount; ++g) {
        QTreeWidgetItem* w = windowNode(g);
        if (!w)
            continue;
        const int base = (g - 1) * access::kRightsGroupLength;
        for (int i = 0; i < w->childCount(); ++i)
            w->child(i)->setCheckState(0, ticks[base + 1 + i] ? Qt::Checked : Qt::Unchecked);
        showOperations(w, ticks[base]);
    }
    m_loadingTree = false;
}

// Rebuilds the grid from the database, cancels any add, returns the editors to read-only and
// reselects m_row clamped to the list. Example: after deleting the last of 5 users, m_row 4
// becomes 3 and row 3 is shown. A read error leaves an empty list.
void TFormSecurity::reload()
{
    try {
        m_users = data::listUsers(connection());
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
        m_users.clear();
    }
    m_model->removeRows(0, m_model->rowCount());
    for (const data::UserRecord& u : m_users)
        m_model->appendRow(new QStandardItem(u.name));
    m_adding = false;
    setEditing(false);
    if (!m_users.empty())
        m_grid->setCurrentIndex(m_model->index(qBound(0, m_row, userCount() - 1), 0));
    // Called directly as well, so the editors are refreshed even with an empty list, where no row
    // becomes current.
    selectUser(m_grid->currentIndex().row());
}

void TFormSecurity::selectUser(int row)
{
    // A row out of range, such as −1 for none, clears the name and the tree and forgets the
    // current row.
    if (row < 0 || row >= userCount()) {
        m_row = -1;
        m_name->clear();
        setTreeRights(QString());
        return;
    }
    // The guard keeps a call that came from currentRowChanged from setting the index again.
    if (m_grid->currentIndex().row() != row)
        m_grid->setCurrentIndex(m_model->index(row, 0));
    m_row = row;
    m_adding = false;
    m_name->setText(m_users.at(row).name);
    m_password->clear();
    m_confirm->clear();
    setTreeRights(m_users.at(row).rights);
}

void TFormSecurity::setEditing(bool on)
{
    m_name->setReadOnly(!on);
    m_password->setEnabled(on);
    m_confirm->setEnabled(on);
}

// Only switches to an empty form in add mode; nothing is written until saveUser().
void TFormSecurity::addUser()
{
    if (!mayWrite(access::Right::Add))
        return;
    m_adding = true;
    m_name->clear();
    m_password->clear();
    m_confirm->clear();
    setTreeRights(QString());
    setEditing(true);
    m_name->setFocus();
}

void TFormSecurity::modifyUser()
{
    // Modify needs a selected user; it only makes the editors writable.
    if (!mayWrite(access::Right::Modify) || m_row < 0)
        return;
    setEditing(true);
    m_name->setFocus();
}

bool TFormSecurity::saveUser()
{
    // Saving needs the Save right and also Add or Modify, depending on whether a new user is being
    // entered.
    if (!mayWrite(access::Right::Save) || !mayWrite(m_adding ? access::Right::Add : access::Right::Modify))
        return false;
    if (!m_adding && m_row < 0)
        return false;
    // A new user needs a password; an existing one keeps the stored password
    // unless one is typed. A password of nothing but blanks is none.
    const bool settingPassword = m_adding || !m_password->text().isEmpty() || !m_confirm->text().isEmpty();
    if (settingPassword && m_password->text().trimmed().isEmpty()) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("InputAwoke")), texts::gloRs(QStringLiteral("NewPsd"))), this);
        return false;
    }
    // This is checked even when no password is being set; both fields are then empty and pass.
    if (m_password->text() != m_confirm->text()) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("NewPsdError")), this);
        return false;
    }
    // A new user starts from a default record; otherwise data::saveUser receives the record as
    // loaded, together with the edited name.
    const data::UserRecord original = m_adding ? data::UserRecord{} : m_users.at(m_row);
    data::UserError err = data::UserError::None;
    try {
        err = data::saveUser(
            connection(), original, m_name->text(), treeRights(), m_adminFlag, m_password->text(), m_iterations);
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
        return false;
    }
    if (err != data::UserError::None) {
        // The error text is joined with what it refers to: the field name for an empty name or a
        // missing password, or the typed name placed before the text for a duplicate.
        QString text = texts::gloRs(QString::fromLatin1(data::userErrorTextKey(err)));
        if (err == data::UserError::EmptyName)
            text = texts::joinTexts(text, texts::gloRs(QStringLiteral("User")));
        else if (err == data::UserError::PasswordMissing)
            text = texts::joinTexts(text, texts::gloRs(QStringLiteral("Psd")));
        else if (err == data::UserError::DuplicateName)
            text = texts::joinTexts(m_name->text().trimmed(), text);
        ui::ShowInfo(text, this);
        if (err == data::UserError::AdminRenamed)
            selectUser(m_row); // the edit is cancelled
        return false;
    }
    // The trimmed name is taken before reload(), which overwrites the editors. The loop then finds
    // the saved user by name, since a new or renamed user may sit at another row.
    const QString saved = m_name->text().trimmed();
    reload();
    for (int r = 0; r < userCount(); ++r)
        if (m_users.at(r).name == saved)
            selectUser(r);
    return true;
}

bool TFormSecurity::deleteUser()
{
    if (!mayWrite(access::Right::Delete) || m_row < 0)
        return false;
    // The administrator is refused before the confirmation question is asked.
    if (data::isAdministrator(m_users.at(m_row).name)) {
        ui::ShowInfo(texts::gloRs(QString::fromLatin1(data::userErrorTextKey(data::UserError::AdminDeleted))), this);
        return false;
    }
    if (!ui::AskYesNo(texts::gloRs(QStringLiteral("IsDeleteRecord")), QStringLiteral("NO"), this))
        return false;
    data::UserError err = data::UserError::None;
    try {
        err = data::deleteUser(connection(), m_users.at(m_row));
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
        return false;
    }
    if (err != data::UserError::None) {
        ui::ShowInfo(texts::gloRs(QString::fromLatin1(data::userErrorTextKey(err))), this);
        return false;
    }
    // Stepping back one row lets reload() land on the neighbour of the deleted user, or on row 0.
    m_row = qMax(0, m_row - 1);
    reload();
    return true;
}

} // namespace horalog::ui
