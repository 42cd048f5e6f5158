/*
 * Builds the department window: a button frame on top, and below it the department tree beside a
 * small editor with a code label and a name box. A hidden grid only feeds print and export. The
 * buttons and a context-menu copy of them call add, rename, save, cancel, deleteCurrent and
 * refresh. These move between browsing, adding and renaming through setMode, which alone sets the
 * buttons' enabled state and whether the name box is editable. Writes go through the personnel
 * department functions, which return a result holding either a code or an error text. After a
 * successful write the tree is patched in place rather than reloaded.
 */
#include "ui/personnel/departmentwindow.h"

#include "personnel/departments.h"
#include "settings/appconfig.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/personnel/departmenttree.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// The field names of the hidden list; the columns and the memory source in fillList both use them,
// so they match by name.
const QStringList kListFields = {QStringLiteral("DEPTID"), QStringLiteral("DEPNAM"), QStringLiteral("DEPREM")};

} // namespace

// 9 is the rights group that mayWrite consults for this window.
TFormDept::TFormDept(QWidget* parent)
    : TSenBasic(QStringLiteral("FormDept"), 9, parent)
{
    setWindowTitle(t("DeptSetting"));
    resize(640, 480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_buttons = new TFrameBtn2(this);
    m_buttons->setObjectName(QStringLiteral("FrameBtn11"));
    outer->addWidget(m_buttons);
    // The department list has nothing to search and no import.
    if (QToolButton* find = m_buttons->button(QStringLiteral("FindBtn")))
        find->hide();

    auto* body = new QSplitter(this);
    body->setObjectName(QStringLiteral("Splitter1"));
    body->setChildrenCollapsible(false);
    m_tree = new DepartmentTreeView(body);
    m_tree->setMinimumWidth(220);
    auto* editor = new QWidget(body);
    editor->setObjectName(QStringLiteral("EditPanel"));
    auto* form = new QFormLayout(editor);
    auto* codeLabel = new QLabel(t("DEPTID"), editor);
    codeLabel->setObjectName(QStringLiteral("lblDeptCode"));
    m_code = new QLabel(editor);
    m_code->setObjectName(QStringLiteral("DEPTID"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* nameLabel = new QLabel(t("DeptName"), editor);
    nameLabel->setObjectName(QStringLiteral("lblDeptName"));
    m_name = new QLineEdit(editor);
    m_name->setObjectName(QStringLiteral("DEPNAM"));
    m_name->setMaxLength(personnel::kMaxDepartmentNameLength);
    m_name->setReadOnly(true);
    m_name->setMaximumWidth(320);
    form->addRow(codeLabel, m_code);
    form->addRow(nameLabel, m_name);
    body->addWidget(m_tree);
    body->addWidget(editor);
    body->setStretchFactor(0, 1);
    body->setStretchFactor(1, 2);
    outer->addWidget(body, 1);

    // The list printed and exported: every department with its code.
    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // setColumns hands back the model that fillList later opens with the department rows.
    m_list = m_grid->setColumns({
        ListColumn(kListFields.at(0), t("DEPTID"), 100),
        ListColumn(kListFields.at(1), t("DeptName"), 200),
        ListColumn(kListFields.at(2), t("EMPREM"), 200),
    });
    m_grid->hide();
    m_actions = new GridActions(m_grid, this);
    m_actions->title = t("DeptListTitle");

    // Each popup entry mirrors a button action. Triggering the entry triggers the button's action,
    // and the entry's enabled state follows the button's through changed, so setMode governs both.
    // Names the frame has no action for are skipped.
    auto* popup = new QMenu(this);
    struct Entry {
        const char* action;
        const char* key;
        const char* shortcut;
    };
    const Entry entries[] = {
        {"AddBtn", "Add", "Ctrl+N"},
        {"UpdateBtn", "Modify", "Ctrl+E"},
        {"DelBtn", "Del", "Ctrl+D"},
        {"SaveBtn", "Save", "Ctrl+S"},
        {"CancelBtn", "Cancel", "Esc"},
        {"RefreshBtn", "Refresh", "Ctrl+R"},
        {"PrintBtn", "Print", "Ctrl+P"},
        {"ExportBtn", "Export", "Ctrl+M"},
        {"CloseBtn", "Close", "Ctrl+C"},
    };
    for (const Entry& e : entries) {
        QAction* target = m_buttons->action(QString::fromLatin1(e.action));
        if (!target)
            continue;
        auto* a = popup->addAction(texts::gloRs(QString::fromLatin1(e.key)));
        a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        // WidgetWithChildrenShortcut makes the shortcuts fire only while focus is inside this
        // window.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setEnabled(target->isEnabled());
        addAction(a);
        connect(a, &QAction::triggered, target, &QAction::trigger);
        connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
    }
    auto* setBtn = new QAction(t("GridColumnSetting"), this);
    setBtn->setObjectName(QStringLiteral("SetBtn"));
    setBtn->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    setBtn->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(setBtn);
    popup->addSeparator();
    popup->addAction(setBtn);
    // Column setting here saves the current layout to layoutFile, that is Login.ini in the
    // application folder.
    connect(setBtn, &QAction::triggered, this, [this] { saveLayout(layoutFile()); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request point arrives in viewport coordinates, hence the mapping from the viewport
    // rather than the tree.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        [this, popup](const QPoint& p) { popup->popup(m_tree->viewport()->mapToGlobal(p)); });

    // Wires a button action, looked up by name in the frame, to a member call.
    auto on = [this](const char* name, auto fn) {
        connect(m_buttons->action(QString::fromLatin1(name)), &QAction::triggered, this, fn);
    };
    on("AddBtn", [this] { add(); });
    on("UpdateBtn", [this] { rename(); });
    on("DelBtn", [this] { deleteCurrent(); });
    on("SaveBtn", [this] { save(); });
    on("CancelBtn", [this] { cancel(); });
    on("RefreshBtn", [this] { refresh(); });
    on("PrintBtn", [this] { print(); });
    on("ExportBtn", [this] { exportList(); });
    on("CloseBtn", [this] { closeWindow(); });
    // Moving through the tree refreshes the editor. While adding, this shows the code a new
    // department would get under the newly chosen parent.
    connect(m_tree, &DepartmentTreeView::currentDepartmentChanged, this, [this] { showCurrent(); });

    // Employees whose department code names no department get one before
    // the tree is read, so that every employee has a place in it.
    try {
        // The repair runs before the first refresh so the tree read next already reflects it. A
        // database error is only reported, and the window still opens.
        personnel::RepairDepartments(connection());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    finishSetup();
    refresh();
    // Browsing mode here sets the initial buttons from the rights.
    setMode(Mode::Browsing);
}

QString TFormDept::layoutFile() const
{
    return appFolder() + QString::fromLatin1(settings::kLoginIni);
}

ButtonFrame* TFormDept::buttons() const
{
    return m_buttons;
}

void TFormDept::setMode(Mode mode)
{
    m_mode = mode;
    const bool browsing = mode == Mode::Browsing;
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = m_buttons->action(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    // Rights decide what browsing may offer; editing offers only save and cancel.
    enable("AddBtn", browsing && mayWrite(access::Right::Add));
    enable("UpdateBtn", browsing && mayWrite(access::Right::Modify));
    enable("DelBtn", browsing && mayWrite(access::Right::Delete));
    enable("PrintBtn", browsing && mayWrite(access::Right::Print));
    enable("ExportBtn", browsing && mayWrite(access::Right::Export));
    enable("RefreshBtn", browsing);
    enable("SaveBtn", !browsing);
    enable("CancelBtn", !browsing);
    // The name box is editable only while adding or renaming.
    m_name->setReadOnly(browsing);
}

void TFormDept::showCurrent()
{
    // While adding, the name box is left untouched, so a name typed so far survives choosing
    // another parent.
    if (m_mode == Mode::Adding) {
        // The selected node is the new department's parent: show the code
        // the new department will get, or why there is none.
        try {
            const personnel::DepartmentResult next
                = personnel::NextDepartmentCode(connection(), m_tree->currentDepartmentCode().toStdString());
            // A DepartmentResult tests true on success. On a refusal its error text is shown in
            // the code's place, for example for a full parent or a seventh level.
            m_code->setText(next ? QString::fromStdString(next.code) : next.error);
        } catch (const data::DbError&) {
            // A read error leaves the code blank instead of interrupting the user with a message.
            m_code->clear();
        }
        return;
    }
    m_code->setText(m_tree->currentDepartmentCode());
    m_name->setText(m_tree->currentDepartmentName());
}

void TFormDept::add()
{
    // The guard repeats the buttons' conditions, so direct calls obey the same mode and rights
    // rules.
    if (m_mode != Mode::Browsing || !mayWrite(access::Right::Add))
        return;
    setMode(Mode::Adding);
    // showCurrent leaves the name alone in adding mode, so it must be cleared here.
    m_name->clear();
    showCurrent();
    m_name->setFocus();
}

void TFormDept::rename()
{
    if (m_mode != Mode::Browsing || !mayWrite(access::Right::Modify))
        return;
    setMode(Mode::Renaming);
    m_name->setFocus();
    // Selecting all makes the first keystroke replace the old name.
    m_name->selectAll();
}

void TFormDept::cancel()
{
    // Nothing is written. showCurrent restores the code and name from the tree, dropping any typed
    // text.
    setMode(Mode::Browsing);
    showCurrent();
}

bool TFormDept::save()
{
    if (m_mode == Mode::Browsing)
        return false;
    // With no current node the root is used, so when adding, its empty code makes the new
    // department top-level.
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        node = m_tree->rootItem();
    const std::string code = TMyTreeViewMethod::nodeCode(node).toStdString();
    try {
        const personnel::DepartmentResult r = m_mode == Mode::Adding
            ? personnel::AddDepartment(connection(), code, m_name->text())
            : personnel::RenameDepartment(connection(), code, m_name->text());
        if (!r) {
            ShowInfo(r.error, this);
            m_name->setFocus();
            return false;
        }
        // The tree caption uses the trimmed text.
        const QString name = m_name->text().trimmed();
        // setMode comes before setCurrentItem. The resulting currentDepartmentChanged then reaches
        // showCurrent in browsing mode, which shows the child's own code and name instead of a
        // next free code.
        if (m_mode == Mode::Adding) {
            QTreeWidgetItem* child = TMyTreeViewMethod::addDepartmentNode(node, QString::fromStdString(r.code), name);
            node->setExpanded(true);
            setMode(Mode::Browsing);
            m_tree->setCurrentItem(child);
        } else {
            node->setText(0, name);
            setMode(Mode::Browsing);
        }
        showCurrent();
        return true;
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
}

bool TFormDept::deleteCurrent()
{
    if (m_mode != Mode::Browsing || !mayWrite(access::Right::Delete))
        return false;
    // The question must be answered yes; otherwise nothing is deleted.
    if (!AskYesNo(t("IsDeleteHistory"), QStringLiteral("YES"), this))
        return false;
    QTreeWidgetItem* node = m_tree->currentItem();
    try {
        const personnel::DepartmentResult r
            = personnel::DeleteDepartment(connection(), TMyTreeViewMethod::nodeCode(node).toStdString());
        if (!r) {
            ShowInfo(r.error, this);
            return false;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    // Only after the delete succeeds is the item removed. Deleting a QTreeWidgetItem takes it out
    // of its parent, and then its parent, or the root, becomes current without a reload.
    QTreeWidgetItem* next = node->parent();
    delete node;
    m_tree->setCurrentItem(next ? next : m_tree->rootItem());
    return true;
}

void TFormDept::refresh()
{
    try {
        // reload keeps the current department current when it still exists. On an error the old
        // tree stays and the message is shown; showCurrent runs either way.
        m_tree->reload(connection());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    showCurrent();
}

void TFormDept::fillList()
{
    QVector<QStringList> rows;
    for (const auto& r : data::departmentRows(connection())) {
        // The same code filter as the tree, applied to trimmed codes, so the printed list and the
        // tree agree. The remark column is always empty.
        if (personnel::isShownDepartmentCode(QString::fromStdString(r.DEPTID).trimmed().toStdString()))
            rows << QStringList{
                QString::fromStdString(r.DEPTID).trimmed(), QString::fromStdString(r.DEPNAM).trimmed(), QString()};
    }
    // The chunk size covers all rows at once and stays at least 1 for an empty list.
    m_list->setChunkSize(qMax(1, static_cast<int>(rows.size())));
    m_list->open(std::make_unique<MemorySource>(kListFields, rows));
}

bool TFormDept::print()
{
    try {
        // The departments are read afresh for every print; a read error stops before printing.
        fillList();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    return m_actions->print();
}

bool TFormDept::exportList()
{
    try {
        // As for print, the list is refilled before each export.
        fillList();
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return false;
    }
    return m_actions->exportToSpreadsheet();
}

} // namespace horalog::ui
