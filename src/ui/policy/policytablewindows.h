#pragma once
// The editors of the small policy tables, opened from "基础设置":
//   考勤规则 (TFormSimpleRule, group 3): rules; a new rule takes the next code
//     and the defaults; every save forces the six overtime rates to 1; the
//     name and the four limits are required; rule "001" and rules employees
//     use are never deleted.
//   统计规则 (TFormDefine, group 4): the statistic items, edited only; the
//     standard items get their standard names in the language's column when
//     the window opens.
//   节日设定 (TFormHoliday, group 6): holidays; the end is not before the
//     begin.
//   考勤期间设定 (TFormPeriod, group 2): periods; a real month, the begin not
//     after the end, at most 31 days, no overlap with another period.
//   公司设定 (TFormCompany, group 1): the company name and "保存".
// Date cells are picked from a calendar and shown "yyyy-mm-dd".

#include "data/policytables.h"
#include "ui/policy/recordwindow.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace horalog::ui {

class TFormSimpleRule : public PolicyRecordWindow {
    Q_OBJECT
public:
    explicit TFormSimpleRule(QWidget* parent = nullptr);

protected:
    std::vector<QStringList> loadRows() override;
    QStringList newRow() override;
    policy::PolicyResult saveRow(const QStringList& row, const QStringList& original) override;
    policy::PolicyResult removeRow(const QStringList& row, bool ask) override;

private:
    std::vector<data::RuleRecord> m_rules;
};

class TFormDefine : public PolicyRecordWindow {
    Q_OBJECT
public:
    explicit TFormDefine(QWidget* parent = nullptr);
    QLabel* helpLabel() const { return m_help; }
    // The edit boxes of the current item: the minutes (shown only for the
    // fixed working time method "1") and the rounding rules.
    QLineEdit* minutesBox() const { return m_minutes; }
    QLabel* minutesLabel() const { return m_minutesLabel; }
    QRadioButton* simpleRound() const { return m_simple; }
    QRadioButton* complicatedRound() const { return m_complicated; }
    // The rounding lines: below the first bound; between the bounds (complex
    // only); from the last bound on.
    QWidget* roundLine(int i) const { return m_roundLines[i]; }
    // The box of a grid column (4..9) of the current item.
    QLineEdit* itemBox(int column) const;

protected:
    std::vector<QStringList> loadRows() override;
    QStringList newRow() override { return {}; }
    policy::PolicyResult saveRow(const QStringList& row, const QStringList& original) override;
    policy::PolicyResult removeRow(const QStringList&, bool) override { return policy::PolicyResult::refused({}); }
    bool canInsertAndDelete() const override { return false; }

private:
    std::string m_nameColumn;
    void showCurrentItem();
    void showRoundLines();
    void boxEdited(int column, const QString& text);

    std::vector<data::StatisticItemRecord> m_items;
    QLabel* m_help = nullptr;
    QLabel* m_minutesLabel = nullptr;
    QLineEdit* m_minutes = nullptr;
    QRadioButton* m_simple = nullptr;
    QRadioButton* m_complicated = nullptr;
    QWidget* m_roundLines[3] = {};
    QLineEdit* m_boxes[6] = {}; // DEFTE1 DEFVA1 DEFTE2 DEFVA2 DEFVA3 DEFMIN
    QLineEdit* m_lastBound = nullptr; // the bound of the last line, shown only
    QLineEdit* m_middleBound = nullptr; // the first bound again on the middle line
    bool m_showing = false;
};

class TFormHoliday : public PolicyRecordWindow {
    Q_OBJECT
public:
    explicit TFormHoliday(QWidget* parent = nullptr);

protected:
    std::vector<QStringList> loadRows() override;
    QStringList newRow() override;
    policy::PolicyResult saveRow(const QStringList& row, const QStringList& original) override;
    policy::PolicyResult removeRow(const QStringList& row, bool ask) override;
};

class TFormPeriod : public PolicyRecordWindow {
    Q_OBJECT
public:
    explicit TFormPeriod(QWidget* parent = nullptr);

protected:
    std::vector<QStringList> loadRows() override;
    QStringList newRow() override;
    policy::PolicyResult saveRow(const QStringList& row, const QStringList& original) override;
    policy::PolicyResult removeRow(const QStringList& row, bool ask) override;
};

class TFormCompany : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormCompany(QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return m_name; }
    bool save(bool tell = true);

private:
    QLineEdit* m_name;
};

} // namespace horalog::ui
