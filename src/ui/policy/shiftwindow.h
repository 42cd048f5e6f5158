#pragma once
// 班次编辑 (TFormClass): the shifts and, below them, the sections of the
// current shift. "新增" takes the first free code and runs 班次录入; "修改"
// runs it for the current shift; "删除" is refused while employees or
// schedules name the shift; "复制" copies a shift with its sections under the
// first free code; "打印"/"导出" give every shift with its sections.
//
// 班次录入 (TFormClassChild): code (read only), name and the overtime minutes
// (digits, at most four); "下一步" saves the shift and opens 班段设置. A new
// shift left without a section is removed when the dialog closes.
//
// 班段设置 (TFormSection): the section of the shift being entered: type,
// the four times "HH:NN" (real times only, none empty), rest minutes and the
// five check boxes, with the shift's sections below. Every save rebuilds the
// shift's time string through the engine's builder (TDmClass).

#include "policy/shifts.h"
#include "ui/base/basewindows.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

namespace horalog::ui {

class GridView;
class GridActions;

class TFormSection : public TFBaseForm {
    Q_OBJECT
public:
    TFormSection(data::Connection& db, const std::string& clasid, const QString& name, QWidget* parent = nullptr);

    QComboBox* typeBox() const { return m_type; }
    QLineEdit* timeBox(int i) const { return m_times[i]; } // 0 开始打卡 .. 3 终止打卡
    QLineEdit* restBox() const { return m_rest; }
    QCheckBox* checkBox(int i) const { return m_checks[i]; }
    QTableWidget* grid() const { return m_grid; }
    bool isEditing() const { return m_editing; }

    void addSection(); // saves a pending change, then starts a new section
    void changeSection();
    bool saveSection(); // false (with the message shown) when refused
    void deleteSection();
    void cancelSection();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    void reloadSections(int select = -1);
    void showSection(int row);
    void startNew();

    data::Connection& m_db;
    std::string m_clasid;
    QComboBox* m_type;
    QLineEdit* m_times[4];
    QLineEdit* m_rest;
    QCheckBox* m_checks[5];
    QTableWidget* m_grid;
    std::vector<data::SectionRecord> m_sections;
    int64_t m_secntd = 0;
    bool m_editing = false;
};

class TFormClassChild : public TFBaseForm {
    Q_OBJECT
public:
    TFormClassChild(data::Connection& db, data::ShiftRecord shift, bool isNew, QWidget* parent = nullptr);
    QLineEdit* codeBox() const { return m_code; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* minutesBox() const { return m_minutes; }
    // "下一步": saves the shift; then the section dialog (unless `sections`
    // is false, for tests), then closes. False when the save was refused.
    bool next(bool sections = true);

private:
    data::Connection& m_db;
    data::ShiftRecord m_shift;
    bool m_isNew;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_minutes;
};

class TFormClass : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormClass(QWidget* parent = nullptr);

    QTableWidget* shiftGrid() const { return m_shifts; }
    QTableWidget* sectionGrid() const { return m_sections; }
    QAction* action(const QString& name) const;
    void reload(const std::string& select = {});
    std::string currentShift() const;

    void addShift();
    void changeShift();
    bool deleteShift(bool ask = true);
    bool copyShift();
    // Every shift with its sections: printed under the title of the message
    // file's [Report] ReportClass, exported under "班次一览表".
    bool printShifts();
    bool exportShifts();
    QString printTitle() const;
    GridActions* outputActions() const { return m_actions; }

private:
    void showSections();
    void runEntry(const data::ShiftRecord& shift, bool isNew);
    void openAllForOutput();

    QTableWidget* m_shifts;
    QTableWidget* m_sections;
    GridView* m_output;
    GridActions* m_actions;
};

} // namespace horalog::ui
