/*
 * Shows the period's employees by department: a tool bar of standard and extra actions, a
 * department tree beside a read-only grid, and a status bar with a hidden progress gauge. Choosing
 * a tree node or double-clicking a row sets the process-wide current department, and every reload
 * goes through openList. openList reruns the period query with m_filter and recounts the matching
 * rows. The write actions run their data call, report a DbError in a message and then reread the
 * list. The editor and leave paths then reselect the employee by work number. Construction repairs
 * department codes, enables actions and reads the tree before the first list is opened.
 */
#include "ui/personnel/employeewindow.h"

#include "data/employeetables.h"
#include "data/qtdate.h"
#include "personnel/departments.h"
#include "personnel/employees.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridview.h"
#include "ui/base/icons.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"
#include "ui/base/windowregistry.h"
#include "ui/personnel/batchmodifywindow.h"
#include "ui/personnel/departmenttree.h"
#include "ui/personnel/employeeeditor.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QProgressBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// Looks a text key up in the language texts; the keys are given as Latin-1 literals.
QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Leavers (a leave date in the row) on an aqua background.
class LeaverDelegate : public QStyledItemDelegate {
public:
    // Keeps the model so it can read the leave date column of the row being painted.
    LeaverDelegate(ListModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The column of EMPLEA is looked up on first paint and cached in the mutable member; while
        // the model has no such column it stays -1 and is looked up again on each paint.
        if (m_column < 0)
            m_column = m_model->columnOfField(QStringLiteral("EMPLEA"));
        // The delegate serves the whole grid, so any non-empty leave date marks every cell of that
        // row.
        if (m_column >= 0 && !m_model->displayText(index.row(), m_column).isEmpty())
            option->backgroundBrush = QBrush(QColor(Qt::cyan));
    }

private:
    ListModel* m_model;
    mutable int m_column = -1;
};

} // namespace

// A function-local static gives one CurrentDepartment for the process, created on first call;
// callers assign to the returned reference.
CurrentDepartment& currentDepartment()
{
    static CurrentDepartment current;
    return current;
}

TFormEmployee::TFormEmployee(QWidget* parent)
    : TSenBasic(QStringLiteral("FormEmployee"), 11, parent)
{
    setWindowTitle(t("PersonnelEntry"));
    resize(960, 600);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    auto* buttons = new TFrameBtn2(this);
    buttons->setObjectName(QStringLiteral("FrameBtn21"));
    // Cancel and Save of the standard frame are hidden because nothing is edited in the grid
    // (NoEditTriggers); edits go through the editor dialog.
    for (const char* unused : {"CancelBtn", "SaveBtn"})
        if (QToolButton* b = buttons->button(QString::fromLatin1(unused)))
            b->hide();
    bar->addWidget(buttons);
    // The employee window's own actions beside the standard frame.
    struct Extra {
        const char* name;
        const char* textKey;
        const char* picture; // a picture of the kit's set
    };
    // Each entry gives the object name, which action() and enableActions look up, then a text key
    // and an icon name; the action and its button share that object name.
    const Extra extras[] = {
        {"ImportBtn", "Import", "ImportBtn"},
        {"SetBtn", "ShowSetting", "Log"},
        {"LeaveBtn", "EmplLeaveAction", "CloseBtn"},
        {"UnleaveBtn", "EmplUnLeaveAction", "User"},
        {"AgeBtn", "CalcAge", "Clock"},
        {"actBatchModify", "BatchModify", "UpdateBtn"},
    };
    auto* extraFrame = new QFrame(this);
    extraFrame->setObjectName(QStringLiteral("FrameExtra"));
    auto* extraLayout = new QHBoxLayout(extraFrame);
    extraLayout->setContentsMargins(0, 2, 4, 2);
    extraLayout->setSpacing(2);
    // The actions are parented to the window so findChildren in action() finds them; the buttons
    // only show them through setDefaultAction.
    for (const Extra& e : extras) {
        auto* a = new QAction(frameIcon(QString::fromLatin1(e.picture)), t(e.textKey), this);
        a->setObjectName(QString::fromLatin1(e.name));
        auto* b = new QToolButton(extraFrame);
        b->setObjectName(QString::fromLatin1(e.name));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(60, 40);
        b->setAutoRaise(true);
        extraLayout->addWidget(b);
    }
    extraLayout->addStretch(1);
    bar->addWidget(extraFrame, 1);
    outer->addLayout(bar);

    auto* body = new QSplitter(this);
    body->setObjectName(QStringLiteral("Splitter1"));
    body->setChildrenCollapsible(false);
    m_tree = new DepartmentTreeView(body);
    m_tree->setMinimumWidth(180);
    markRightsExempt(m_tree);
    m_grid = new GridView(body);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // setColumns returns the list model the grid shows. EMPDEP and EMPNTD are hidden and excluded
    // from search; double-click, currentNtd and computeAges read the department code and row key
    // from them.
    m_list = m_grid->setColumns({
        ListColumn(QStringLiteral("EMPLID"), t("EmplID"), 70),
        ListColumn(QStringLiteral("EMPCAR"), t("EMPCAR"), 70),
        ListColumn(QStringLiteral("EMPSPA"), t("EMPSPA"), 80),
        ListColumn(QStringLiteral("EMPNAM"), t("EMPNAM"), 70),
        ListColumn(QStringLiteral("DEPNAM"), t("EmplDepartment"), 90).lookup(departmentLookup()),
        ListColumn(QStringLiteral("EMPATT"), t("EMPATT"), 60),
        ListColumn(QStringLiteral("EMPENT"), t("EMPENT"), 80),
        ListColumn(QStringLiteral("EMPCLA"), t("EmplShift"), 50).lookup(shiftLookup()),
        ListColumn(QStringLiteral("EMPLEA"), t("EMPLEA"), 80),
        ListColumn(QStringLiteral("EMPSAL"), t("EmplSalaryType"), 60).lookup(salaryTypeLookup()),
        ListColumn(QStringLiteral("EMPSEX"), t("EMPSEX"), 40)
            .lookup(baseCodeLookup(QStringLiteral("SEX"), QStringLiteral("EMPSEX"))),
        ListColumn(QStringLiteral("EMPMAR"), t("EMPMAR"), 60)
            .lookup(baseCodeLookup(QStringLiteral("MARR"), QStringLiteral("EMPMAR"))),
        ListColumn(QStringLiteral("EMPIDC"), t("EmplIdNumber"), 130),
        ListColumn(QStringLiteral("EMPBIR"), t("EMPBIR"), 80),
        ListColumn(QStringLiteral("EMPAGE"), t("EMPAGE"), 40),
        ListColumn(QStringLiteral("EMPPLA"), t("EMPPLA"), 60),
        ListColumn(QStringLiteral("EMPNAT"), t("EMPNAT"), 60),
        ListColumn(QStringLiteral("EMPJOB"), t("EmplJob"), 60),
        ListColumn(QStringLiteral("EMPEDU"), t("EMPEDU"), 60),
        ListColumn(QStringLiteral("EMPPOS"), t("EmplPost"), 60),
        ListColumn(QStringLiteral("EMPQUA"), t("EmplDormitory"), 60).searchAs(SearchKind::YesNo),
        ListColumn(QStringLiteral("EMPPRO"), t("EmplProbation"), 60),
        ListColumn(QStringLiteral("EMPHIR"), t("EmplConfirmDate"), 80),
        ListColumn(QStringLiteral("EMPEFF"), t("EMPEFF"), 80),
        ListColumn(QStringLiteral("EMPEXP"), t("EmplContractEnd"), 80),
        ListColumn(QStringLiteral("EMPROO"), t("EmplRoom"), 50),
        ListColumn(QStringLiteral("EMPBED"), t("EmplBed"), 50),
        ListColumn(QStringLiteral("EMPTEL"), t("EmplPhone"), 90),
        ListColumn(QStringLiteral("EMPMOB"), t("EMPMOB"), 90),
        ListColumn(QStringLiteral("EMPADD"), t("EmplAddress"), 150),
        ListColumn(QStringLiteral("EMPPHO"), t("EMPPHO"), 80),
        ListColumn(QStringLiteral("EMPDEP"), QStringLiteral("EMPDEP"), 40).hidden().searchAs(SearchKind::None),
        ListColumn(QStringLiteral("EMPNTD"), QStringLiteral("EMPNTD"), 40)
            .hidden()
            .ofType(FieldType::Integer)
            .searchAs(SearchKind::None),
    });
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setItemDelegate(new LeaverDelegate(m_list, m_grid));
    body->addWidget(m_tree);
    body->addWidget(m_grid);
    // Only the grid, index 1, takes extra width when the splitter grows.
    body->setStretchFactor(1, 1);
    outer->addWidget(body, 1);

    m_status = new TStatusBarEx({200, 200}, this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_gauge = new QProgressBar(m_status);
    m_gauge->setObjectName(QStringLiteral("ProgressPanel"));
    m_gauge->setMaximumWidth(240);
    m_gauge->hide();
    // The gauge stays hidden until computeAges shows it for the length of its loop.
    m_status->addChild(m_gauge, 1);
    outer->addWidget(m_status);

    m_actions = new GridActions(m_grid, this);
    m_actions->title = t("EmployeeListTitle");
    m_actions->layoutFile = layoutFile();
    // A search replaces the whole filter, including a department filter set from the tree, and
    // reloads.
    m_actions->onSearch = [this](const data::Condition& c) {
        m_filter = c;
        openList();
    };
    // The chosen columns are saved to the window's layout file at once.
    m_actions->afterColumnsChosen = [this] { SaveLayout(layoutFile(), this); };

    // Looks the action up first among the window's own actions, then in the button frame, and
    // connects only when one is found, so an unknown name connects nothing.
    const auto on = [this, buttons](const char* name, auto slot) {
        QAction* a = action(QString::fromLatin1(name));
        if (!a)
            a = buttons->action(QString::fromLatin1(name));
        if (a)
            connect(a, &QAction::triggered, this, slot);
    };
    on("AddBtn", [this] { addEmployee(); });
    on("UpdateBtn", [this] { editEmployee(); });
    on("DelBtn", [this] { deleteEmployee(); });
    on("ImportBtn", [this] { importEmployees(); });
    on("FindBtn", [this] { m_actions->search(); });
    on("RefreshBtn", [this] { refreshAll(); });
    // Printing uses the list title as its heading, so it is set before each print.
    on("PrintBtn", [this] {
        m_actions->title = t("EmployeeListTitle");
        m_actions->print();
    });
    on("ExportBtn", [this] {
        m_actions->title.clear(); // the spreadsheet has no title row
        m_actions->exportToSpreadsheet();
        // The title is restored so later prints keep their heading.
        m_actions->title = t("EmployeeListTitle");
    });
    on("SetBtn", [this] { m_actions->chooseColumns(); });
    on("LeaveBtn", [this] { leaveEmployee(); });
    on("UnleaveBtn", [this] { reenterEmployee(); });
    on("AgeBtn", [this] { computeAges(); });
    on("actBatchModify", [this] { batchModify(); });
    on("CloseBtn", [this] { closeWindow(); });
    // A double-click on empty space gives an invalid index and is ignored. A row with a department
    // code makes that department current before the editor opens on the current row.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const QString dep = m_list->value(index.row(), QStringLiteral("EMPDEP")).toString().trimmed();
        if (!dep.isEmpty())
            currentDepartment() = {dep, m_list->value(index.row(), QStringLiteral("DEPNAM")).toString()};
        openEditor(false);
    });
    connect(
        m_tree, &DepartmentTreeView::currentDepartmentChanged, this, [this](const QString& code, const QString& name) {
            currentDepartment() = {code, name};
            showDepartment(code);
        });

    // Employees whose department code names no department get one before the
    // tree is read, so that every employee of the list has a place in it.
    try {
        // A failure here is only reported; setup goes on and the tree is read as it stands.
        personnel::RepairDepartments(connection());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    finishSetup();
    enableActions();
    try {
        m_tree->reload(connection());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    // First load of the list with the empty filter, so every department of the period shows.
    openList();
}

TFormEmployee::~TFormEmployee() = default;

// Matches object names case-insensitively across all descendant actions, button frame included,
// and returns the first match or null.
QAction* TFormEmployee::action(const QString& name) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

void TFormEmployee::enableActions()
{
    // Leave, re-entry, ages and the batch change write employee rows: the
    // change right of the group, like the standard buttons.
    const bool change = rights().has(access::Right::Modify);
    for (const char* name : {"LeaveBtn", "UnleaveBtn", "AgeBtn", "actBatchModify"})
        if (QAction* a = action(QString::fromLatin1(name)))
            a->setEnabled(change);
    // Import needs both the import and the add right.
    if (QAction* a = action(QStringLiteral("ImportBtn")))
        a->setEnabled(rights().has(access::Right::Import) && rights().has(access::Right::Add));
}

void TFormEmployee::showDepartment(const QString& code)
{
    // A tree choice drops any search condition. The root's empty code leaves the filter empty, so
    // every department shows. Matching is by prefix of DEPTID: code 01 also shows 0102.
    m_filter = {};
    if (!code.isEmpty())
        m_filter.startsWith("DEPTID", code.toStdString());
    openList();
}

void TFormEmployee::reload()
{
    openList();
}

void TFormEmployee::openList()
{
    // The lambda captures the period by value, so later reopenings of the query use the same
    // bounds.
    const data::Period& period = loginContext().Period;
    try {
        // The names of coded fields (sex, marital status), fresh each time.
        m_list->loadLookupNames(statements());
        m_list->openQuery([this, period] {
            // The three values are positional parameters of the PeriodEmployees statement, in the
            // order it takes them; m_filter is passed as the extra condition.
            return statements().open(data::Stmt::PeriodEmployees,
                {data::Value(period.endBound()), data::Value(period.begin), data::Value(period.endBound())}, m_filter);
        });
        // The total is counted separately with the same bounds and filter, because the model can
        // load rows lazily (see canFetchMore) and rowCount would then count only the loaded part.
        m_count = data::countPeriodEmployees(connection(), period.begin, period.endBound(), m_filter);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    showCount();
    // When rows exist and none is current, the first row becomes current, so edit, delete and
    // leave have a target.
    if (m_list->rowCount() > 0 && !m_grid->currentIndex().isValid())
        m_grid->setCurrentIndex(m_list->index(0, 0));
}

void TFormEmployee::showCount()
{
    m_status->setPanelText(0, t("RecordCountIs") + QString::number(m_count));
}

// Returns -1 when there is no current row or its key is null; callers treat any negative value as
// nothing to act on.
qint64 TFormEmployee::currentNtd() const
{
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return -1;
    const QVariant v = m_list->value(i.row(), QStringLiteral("EMPNTD"));
    return v.isNull() ? -1 : v.toLongLong();
}

bool TFormEmployee::selectWorkNumber(const QString& workNumber)
{
    const int c = m_list->columnOfField(QStringLiteral("EMPLID"));
    if (c < 0 || workNumber.isEmpty())
        return false;
    // Walks the loaded rows and fetches more when it runs past them. It stops when nothing more
    // can be fetched or a fetch adds no rows. A match deep in a lazy list is found at the cost of
    // loading every row before it.
    for (int row = 0;; ++row) {
        if (row >= m_list->rowCount()) {
            if (!m_list->canFetchMore({}))
                return false;
            m_list->fetchMore({});
            if (row >= m_list->rowCount())
                return false;
        }
        // The display text must equal the work number exactly, case included.
        if (m_list->displayText(row, c) == workNumber) {
            m_grid->setCurrentIndex(m_list->index(row, c));
            m_grid->scrollTo(m_grid->currentIndex());
            return true;
        }
    }
}

void TFormEmployee::openEditor(bool inserting)
{
    try {
        // The editor needs at least one department. With none, a hint shows and nothing opens; a
        // read error also cancels.
        if (data::departmentNames(connection()).empty()) {
            ShowInfo(t("SetDeptFirst"), this);
            return;
        }
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
        return;
    }
    // The editor is a modal dialog on the stack. m_editor points at it only while exec runs, so
    // tests can reach it, and is cleared before the object is destroyed.
    TFormEmplChild editor(this);
    m_editor = &editor;
    // The editor works on the grid's current row unless insert starts a new one.
    editor.SetDataSource(m_grid);
    if (inserting)
        editor.insert();
    editor.exec();
    m_editor = nullptr;
    const QString dep = editor.lastDepartment();
    const QString workNumber = editor.lastWorkNumber();
    // After the editor closes, the list is filtered to the department the editor last used, or to
    // all departments when that is empty. Any search is dropped so the saved employee is in the
    // list for selectWorkNumber.
    m_filter = {};
    if (!dep.isEmpty())
        m_filter.startsWith("DEPTID", dep.toStdString());
    openList();
    selectWorkNumber(workNumber);
}

void TFormEmployee::addEmployee()
{
    if (!mayWrite(access::Right::Add))
        return;
    openEditor(true);
}

void TFormEmployee::editEmployee()
{
    // With an empty list there is no row to edit.
    if (m_list->rowCount() == 0)
        return;
    openEditor(false);
}

void TFormEmployee::deleteEmployee()
{
    const qint64 ntd = currentNtd();
    // Does nothing without a current row or without the delete right.
    if (ntd < 0 || !mayWrite(access::Right::Delete))
        return;
    if (!AskYesNo(t("DeleteEmployeeAsk"), QStringLiteral("YES"), this))
        return;
    try {
        data::deleteEmployee(connection(), ntd);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    // The list is reread even when the delete failed.
    openList();
}

void TFormEmployee::leaveEmployee()
{
    changeLeaveState(t("EmplLeaveAsk"), personnel::leaveEmployee);
}

void TFormEmployee::reenterEmployee()
{
    changeLeaveState(t("EmplUnleaveAsk"), personnel::reenterEmployee);
}

// change is a plain function pointer, leaveEmployee or reenterEmployee, called with the
// connection, login period, row key and today's date.
void TFormEmployee::changeLeaveState(const QString& question, LeaveChange change)
{
    const qint64 ntd = currentNtd();
    if (ntd < 0 || !mayWrite(access::Right::Modify))
        return;
    if (!AskYesNo(question, QStringLiteral("YES"), this))
        return;
    // The work number is read before the reload, because openList resets the rows and the current
    // index.
    const QString workNumber = m_list->value(m_grid->currentIndex().row(), QStringLiteral("EMPLID")).toString();
    try {
        const personnel::SaveCheck check = change(connection(), loginContext().Period, ntd, today());
        // A refused change shows its message; the list is reread either way.
        if (!check.ok)
            ShowInfo(check.message, this);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    openList();
    selectWorkNumber(workNumber);
}

void TFormEmployee::computeAges()
{
    if (!mayWrite(access::Right::Modify))
        return;
    // All rows are fetched first, so the loop covers the whole filtered list and not only the
    // loaded part.
    m_list->fetchAll();
    const int rows = m_list->rowCount();
    // qMax keeps the range non-empty: 0 rows gives a range of 0 to 1.
    m_gauge->setRange(0, qMax(1, rows));
    m_gauge->setValue(0);
    m_gauge->show();
    try {
        data::Connection& db = connection();
        // All updates share one transaction that claims EMPLOYEE for writing. A DbError in any
        // update skips the commit and the OK message.
        data::Transaction tx(db, data::WriteClaim{{"EMPLOYEE"}, {}});
        for (int row = 0; row < rows; ++row) {
            m_gauge->setValue(row + 1);
            // Events are processed every 200 rows so the gauge repaints; user input is excluded so
            // the list cannot change during the loop.
            if (row % 200 == 0)
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const QString id = m_list->value(row, QStringLiteral("EMPIDC")).toString();
            // Only identity numbers of 15 or 18 characters are used; other rows keep their birth
            // date and age.
            if (id.size() != 15 && id.size() != 18)
                continue;
            // A scratch record holding only the identity number lets applyBirthAndAge derive
            // EMPBIR and EMPAGE. Only those two fields are written back, keyed by EMPNTD.
            personnel::EmployeeRecord r;
            r.set(QStringLiteral("EMPIDC"), id);
            if (!personnel::applyBirthAndAge(r, today()))
                continue; // digits that form no date
            data::EmployeeRow changed;
            changed.ntd = m_list->value(row, QStringLiteral("EMPNTD")).toLongLong();
            changed.fields["EMPBIR"] = r.value(QStringLiteral("EMPBIR")).toStdString();
            changed.fields["EMPAGE"] = r.value(QStringLiteral("EMPAGE")).toStdString();
            data::updateEmployee(db, changed);
        }
        tx.commit();
        ShowInfo(QStringLiteral("OK"), this);
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    m_gauge->hide();
    openList();
}

void TFormEmployee::batchModify()
{
    if (!mayWrite(access::Right::Modify))
        return;
    // The batch window runs modally, and the list is reread after it closes.
    TFEmplBatchModify window(this);
    window.exec();
    openList();
}

void TFormEmployee::importEmployees()
{
    // The import window is opened by its registered name; afterwards refreshAll rereads the tree
    // and the list.
    showModalByName(QStringLiteral("TFormOpenExcel"));
    refreshAll();
}

void TFormEmployee::refreshAll()
{
    // A tree failure is reported, and the list is still refreshed with the filter cleared.
    try {
        m_tree->reload(connection());
    } catch (const data::DbError& e) {
        ShowInfo(readErrorText(e), this);
    }
    m_filter = {};
    openList();
}

} // namespace horalog::ui
