#pragma once
// 人事档案编辑 (TFormEmplChild): the detail editor of the employee window, in
// which new employees are entered one after the other and existing ones
// changed. It works on the employee list's own rows: the list's current row
// is the record shown, the navigator moves through the list, and every save
// goes through the employee save rules (personnel/employees.h), so a refused
// save leaves the record in editing with the message shown.
//
// Continuous entry: after a new record is saved, the next new record starts
// at once with the current department, rule "001" and today's entry date.
// The photo is looked for under the home folder's PHOTO/ in the folder of the
// employee's department; a picture chosen by double-click is copied there.
// The editor uses the rights group of the employee window (11).

#include "personnel/employeehelper.h"
#include "personnel/employees.h"
#include "ui/base/basewindows.h"
#include "ui/base/listroutines.h"

#include <QHash>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace horalog::ui {

class GridView;

class TFormEmplChild : public TSenBasic, public RecordEditor {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit TFormEmplChild(QWidget* parent = nullptr);
    ~TFormEmplChild() override;

    // Binds the editor to the employee list's grid (its rows need the field
    // EMPNTD); shows the current row, or starts a new record when the list
    // is inserting (insert()).
    void SetDataSource(GridView* grid);

    // The navigator's operations.
    void insert();
    void edit();
    bool post() override;
    void cancel() override;
    bool isEditing() const override { return m_state != State::Browse; }
    State state() const { return m_state; }

    // The record as the controls hold it.
    personnel::EmployeeRecord currentRecord() const;
    // The work number of the record saved or shown last (the list
    // repositions on it after the editor closes) and its department.
    QString lastWorkNumber() const { return m_lastWorkNumber; }
    QString lastDepartment() const { return m_lastDepartment; }

    // A field's control ("EMPLID", "EMPDEP", ...), for the window and tests.
    QWidget* control(const QString& field) const { return m_controls.value(field); }
    void setFieldText(const QString& field, const QString& text);
    QString fieldText(const QString& field) const;
    TDBNavigator* navigator() const { return m_nav; }
    QTabWidget* pages() const { return m_pages; }
    QLabel* photo() const { return m_photo; }

    // Chooses a picture file as the employee's photo (the double-click).
    bool choosePhoto(const QString& file);
    // The photo file shown for the current record; empty when none exists.
    QString shownPhotoFile() const { return m_photoFile; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void buildPages();
    void fillPickLists();
    QLineEdit* addLine(const QString& field);
    QComboBox* addPick(const QString& field);
    QDateEdit* addDate(const QString& field);
    void showRecord(const personnel::EmployeeRecord& record);
    void loadCurrentRow();
    void startNew();
    void setState(State s);
    void userChanged();
    void showPhoto();
    void computeAge();
    bool mayChange() const;

    GridView* m_grid = nullptr;
    TDBNavigator* m_nav = nullptr;
    QTabWidget* m_pages = nullptr;
    QLabel* m_photo = nullptr;
    QHash<QString, QWidget*> m_controls;
    QList<QWidget*> m_focusOrder;
    std::unique_ptr<personnel::TEmployeeHelper> m_helper;
    personnel::EmployeeRecord m_record; // the stored record behind the controls
    personnel::EmployeeRecord m_beforeInsert; // shown again when a new row is cancelled
    State m_state = State::Browse;
    bool m_loading = false;
    QString m_lastWorkNumber;
    QString m_lastDepartment;
    QString m_photoFile;
};

} // namespace horalog::ui
