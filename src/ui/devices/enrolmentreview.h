#pragma once
// TFMacEnrollInfo (考勤机上登记的人员信息): the users one time clock knows, in a
// read-only list DBGridEh1, with the users no active employee holds proposed
// as new employees (painted aqua). The department (cbDeptEh) and the entry
// date (dtEnter) chosen below apply to the proposed rows; btnSave stores them
// as employees (另存为人事档案), creating their missing departments, all or
// nothing; btnClose leaves without saving.

#include "personnel/deviceusers.h"
#include "ui/base/basewindows.h"

#include <QAbstractTableModel>

#include <vector>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace horalog::ui {

// The rows of the review (the in-memory table Cds) for the grid.
class DeviceUserModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { MachineColumn, IdColumn, EnrolColumn, CardColumn, NameColumn, DeptColumn, EnterColumn, NewColumn };
    // The field names of the columns, in order.
    static QStringList fieldNames();

    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<personnel::DeviceUserRow> rows);
    const std::vector<personnel::DeviceUserRow>& rows() const { return m_rows; }
    std::vector<personnel::DeviceUserRow>& mutableRows() { return m_rows; }
    void rowsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<personnel::DeviceUserRow> m_rows;
};

class TFMacEnrollInfo : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFMacEnrollInfo(QWidget* parent = nullptr);

    // Loads the review from the device user lines, the active employees and
    // the departments; the entry date starts at today.
    void load(const QStringList& userLines, const std::vector<data::TreeEmployeeRow>& activeEmployees,
        const std::vector<data::DepartmentRow>& departments, const QDate& today = QDate::currentDate());

    const std::vector<personnel::DeviceUserRow>& rows() const { return m_model->rows(); }
    QTableView* grid() const { return m_grid; }
    QComboBox* deptBox() const { return m_dept; }
    QDateEdit* enterDateEdit() const { return m_enter; }
    QPushButton* saveButton() const { return m_save; }
    // The rights group of the personnel file, whose add right saving needs.
    static constexpr int kEmployeeRightsGroup = 11;
    bool maySaveEmployees() const;
    QPushButton* closeButton() const { return m_close; }

    // btnSave: stores the proposed rows; true when all were stored (the
    // window then shows "保存成功!" and closes).
    bool saveRows();

private:
    void chooseDepartment(int index);
    void chooseEnterDate(const QDate& day);

    DeviceUserModel* m_model;
    QTableView* m_grid;
    QComboBox* m_dept;
    QDateEdit* m_enter;
    QPushButton* m_save;
    QPushButton* m_close;
    QDate m_today;
};

} // namespace horalog::ui
