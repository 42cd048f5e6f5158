/*
 * Shows the users read from one time clock in a read-only grid, and lets the operator give the
 * rows flagged new a department and an entry date before storing them as employees. load builds
 * the rows with personnel::reviewDeviceUsers and hands them to DeviceUserModel. The department box
 * and the date edit then rewrite the new rows in place through mutableRows, and rowsChanged
 * repaints the grid because the row count stays the same. Saving checks two add rights, passes the
 * rows to personnel::saveDeviceUsers on the factory's connection, and closes the window only when
 * that reports success.
 */
#include "ui/devices/enrolmentreview.h"

#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

// Looks up a text by its Latin-1 key in the language texts; every header and label of the window
// is read through it.
QString txt(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

} // namespace

// Eight names, one for each Column value from MachineColumn to NewColumn; index i names column i,
// so this list must follow the enum order.
QStringList DeviceUserModel::fieldNames()
{
    return {QStringLiteral("MachineNumber"), QStringLiteral("EmplID"), QStringLiteral("EnrollNumber"),
        QStringLiteral("EmplCard"), QStringLiteral("EmplName"), QStringLiteral("DeptName"),
        QStringLiteral("EmplEnterDate"), QStringLiteral("status")};
}

// The rows are taken by value and moved in, so a caller passing a temporary copies nothing; the
// reset makes attached views drop their selection and re-read every cell.
void DeviceUserModel::setRows(std::vector<personnel::DeviceUserRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Serves edits made through mutableRows, which change values but not the count, so one signal
// covers the whole table. An empty model is skipped because index(-1, ...) would be invalid.
void DeviceUserModel::rowsChanged()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// A flat table: a valid parent would be a cell asking for children, and cells have none.
int DeviceUserModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DeviceUserModel::columnCount(const QModelIndex& parent) const
{
    // NewColumn is the last enum value, so this gives eight columns.
    return parent.isValid() ? 0 : NewColumn + 1;
}

QVariant DeviceUserModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index that survived a reset which shrank the rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const personnel::DeviceUserRow& r = m_rows[size_t(index.row())];
    // The background is checked before the column, so a new row is painted cyan across all eight
    // columns.
    if (role == Qt::BackgroundRole)
        return r.isNew ? QVariant(QBrush(QColor(Qt::cyan))) : QVariant();
    // The last column shows the new flag only as a check box; its display text falls to the
    // default case and stays empty.
    if (role == Qt::CheckStateRole && index.column() == NewColumn)
        return r.isNew ? Qt::Checked : Qt::Unchecked;
    // Tooltips repeat the display text, so a cut-off cell can be read by hovering.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case MachineColumn:
        return r.machineNumber;
    case IdColumn:
        return r.emplId;
    case EnrolColumn:
        return r.enrollNumber;
    case CardColumn:
        return r.card;
    case NameColumn:
        return r.name;
    case DeptColumn:
        return r.deptName;
    case EnterColumn:
        // An unset date shows as an empty cell; a set date uses the same format as the date edit
        // below.
        return r.enterDate.isValid() ? r.enterDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    default:
        return {};
    }
}

QVariant DeviceUserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal display headers are translated; row numbers and other roles come from
    // the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case MachineColumn:
        return txt("MacNo");
    case IdColumn:
        return txt("EmplID");
    case EnrolColumn:
        return txt("EMPCAR");
    case CardColumn:
        return txt("EMPSPA");
    case NameColumn:
        return txt("EMPNAM");
    case DeptColumn:
        return txt("EnrolDeptColumn");
    case EnterColumn:
        return txt("EMPENT");
    case NewColumn:
        return txt("EnrolIsNew");
    default:
        return {};
    }
}

// Rights group 12 goes to the base form, the group registration.cpp gives the device windows;
// m_today is replaced by the date passed to load.
TFMacEnrollInfo::TFMacEnrollInfo(QWidget* parent)
    : TFBaseForm(QStringLiteral("FMacEnrollInfo"), 12, parent)
    , m_today(QDate::currentDate())
{
    m_model = new DeviceUserModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    // Cells cannot be edited in the grid; the department box and the date edit are the way to
    // change new rows.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row height is the font's line height plus 8 pixels; a 16-pixel line gives 24-pixel rows.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    markRightsExempt(m_grid);

    auto* deptLabel = new QLabel(txt("EnrolWriteDept"), this);
    deptLabel->setObjectName(QStringLiteral("lblWriteDept"));
    m_dept = new QComboBox(this);
    m_dept->setObjectName(QStringLiteral("cbDeptEh"));
    m_dept->setMinimumWidth(180);
    deptLabel->setBuddy(m_dept);
    auto* enterLabel = new QLabel(txt("EMPENT"), this);
    enterLabel->setObjectName(QStringLiteral("lblEnterDate"));
    m_enter = new QDateEdit(m_today, this);
    m_enter->setObjectName(QStringLiteral("dtEnter"));
    m_enter->setCalendarPopup(true);
    m_enter->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    enterLabel->setBuddy(m_enter);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_close = new QPushButton(txt("Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(deptLabel);
    bottom->addWidget(m_dept);
    bottom->addSpacing(12);
    bottom->addWidget(enterLabel);
    bottom->addWidget(m_enter);
    bottom->addStretch(1);
    bottom->addWidget(m_save);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // activated fires only on a user's choice, so clearing the box and setting index -1 in load
    // reassign no departments.
    connect(m_dept, &QComboBox::activated, this, &TFMacEnrollInfo::chooseDepartment);
    // dateChanged also fires when the date is set from code, which is why load blocks it while it
    // resets the date.
    connect(m_enter, &QDateEdit::dateChanged, this, &TFMacEnrollInfo::chooseEnterDate);
    connect(m_save, &QPushButton::clicked, this, &TFMacEnrollInfo::saveRows);
    connect(m_close, &QPushButton::clicked, this, &TFMacEnrollInfo::closeWindow);

    resize(820, 480);
    finishSetup();
    // The save button stores employees, whatever "btnSave" says elsewhere.
    m_save->setText(txt("EnrolSaveAsEmployees"));
    // The button state is read once here; saveRows checks the rights again before storing.
    m_save->setEnabled(maySaveEmployees());
}

void TFMacEnrollInfo::load(const QStringList& userLines, const std::vector<data::TreeEmployeeRow>& activeEmployees,
    const std::vector<data::DepartmentRow>& departments, const QDate& today)
{
    // Later saves use this date, not the clock at construction.
    m_today = today;
    m_dept->clear();
    for (const auto& d : departments)
        m_dept->addItem(QString::fromStdString(d.DEPNAM).trimmed(), QString::fromStdString(d.DEPTID).trimmed());
    // No department is preselected, so new rows keep what reviewDeviceUsers gave them until the
    // user picks one.
    m_dept->setCurrentIndex(-1);
    m_model->setRows(personnel::reviewDeviceUsers(userLines, activeEmployees, departments, today));
    {
        // Blocked so that resetting the date to today does not run chooseEnterDate over the
        // freshly built rows.
        const QSignalBlocker block(m_enter);
        m_enter->setDate(today);
    }
    m_grid->resizeColumnsToContents();
    // The name takes the room left; the tick of a new user needs little.
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setSectionResizeMode(DeviceUserModel::NameColumn, QHeaderView::Stretch);
    // An empty review leaves nothing selected.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

void TFMacEnrollInfo::chooseDepartment(int index)
{
    // A negative index means no item and is ignored.
    if (index < 0)
        return;
    // load filled the item data with the trimmed department id and the text with the trimmed name;
    // both are passed on for the new rows.
    personnel::setNewRowsDepartment(
        m_model->mutableRows(), m_dept->itemData(index).toString(), m_dept->itemText(index));
    // The values changed in place, so a repaint is enough and the selection and scroll survive,
    // unlike with setRows.
    m_model->rowsChanged();
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

void TFMacEnrollInfo::chooseEnterDate(const QDate& day)
{
    if (!day.isValid())
        return;
    personnel::setNewRowsEnterDate(m_model->mutableRows(), day);
    m_model->rowsChanged();
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

// Saving creates employees: the personnel file's add right (group 11) covers
// it, besides the device manager's add right.
bool TFMacEnrollInfo::maySaveEmployees() const
{
    // Both must hold: this form's add right, and the add flag of group kEmployeeRightsGroup in the
    // login's rights.
    return mayWrite(access::Right::Add)
        && access::rightsFlags(loginContext().UserRights, kEmployeeRightsGroup).has(access::Right::Add);
}

bool TFMacEnrollInfo::saveRows()
{
    // Checked again here because saveRows is public and can be reached without the button.
    if (!maySaveEmployees()) {
        ShowInfo(txt("EnrolNoRight"), this);
        return false;
    }
    personnel::DeviceUserSave result;
    try {
        // The model's current rows are stored, with any department and date the user chose, and
        // m_today is the date load received.
        result = personnel::saveDeviceUsers(factory().connection(), loginContext().Period, rows(), m_today);
    } catch (const data::DbError& e) {
        result.message = QString::fromUtf8(e.what());
    }
    if (!result.ok) {
        // On failure the window stays open with the rows as they were, so the user can retry.
        ShowInfo(result.message, this);
        return false;
    }
    ShowInfo(txt("SaveSuccessAwoke"), this);
    // Accepting closes the dialog after the success message.
    accept();
    return true;
}

} // namespace horalog::ui
