#pragma once
// 人事批量修改 (TFEmplBatchModify): sets the department, the default shift,
// the attendance rule or the entry date of many employees at once. Left the
// personnel tree of the period with check boxes, its search bar and a fourth
// column "入职日期"; right four settings, each with its own "保存" button. A
// button with nothing chosen in its box does nothing; otherwise every checked
// employee gets the value, in one transaction, without the save checks.
// Shown modally by the employee window, which reloads its list afterwards.

#include "personnel/employees.h"
#include "ui/base/basewindows.h"

class QComboBox;
class QDateEdit;
class QPushButton;

namespace horalog::ui {

class PersonTreeView;
class TframeEmplSelect;

class TFEmplBatchModify : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFEmplBatchModify(QWidget* parent = nullptr);

    PersonTreeView* tree() const { return m_tree; }
    TframeEmplSelect* searchBar() const { return m_search; }
    QComboBox* departmentBox() const { return m_department; }
    QComboBox* shiftBox() const { return m_shift; }
    QComboBox* ruleBox() const { return m_rule; }
    QDateEdit* entryDateBox() const { return m_entry; }
    QPushButton* saveButton(personnel::BatchField field) const;

    // What a "保存" button does; answers the number of employees changed, or
    // -1 when nothing was chosen or the change failed.
    qint64 apply(personnel::BatchField field);

private:
    PersonTreeView* m_tree = nullptr;
    TframeEmplSelect* m_search = nullptr;
    QComboBox* m_department = nullptr;
    QComboBox* m_shift = nullptr;
    QComboBox* m_rule = nullptr;
    QDateEdit* m_entry = nullptr;
    QPushButton* m_saves[4] = {};
};

} // namespace horalog::ui
