#pragma once
// TFOperLog ("操作日志"): shows one day's operation log filtered by log type.
// Opened modally by the windows that write the log (device manager with
// "在线检测", employee import with "人事导入", analysis with "数据分析").
// A missing log file shows an empty grid; nothing is reported.
//
// The type list begins with "全部类型" (every type). The grid is a list of
// the kit: "查询" narrows the day's rows by any column, "设定列" chooses the
// columns, "打印" and "导出" print and export what is shown. The search
// holds until another day is loaded.

#include "data/statements.h"
#include "settings/filelog.h"
#include "ui/base/basewindows.h"

#include <QDate>

class QComboBox;
class QDateEdit;

namespace horalog::ui {

class GridActions;
class GridView;
class ListModel;

class TFOperLog : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFOperLog(QWidget* parent = nullptr);

    // The type chosen when a day is loaded; empty or unknown that day: every type.
    void setPreselectedType(const QString& logType) { m_preselected = logType; }
    // Loads a day; also done for today when the window is shown.
    void loadDay(const QDate& day);
    // Shows the rows of one type; the "全部类型" entry or an empty text: every type.
    void filterType(const QString& logType);
    // Narrows the shown rows further (the search window's condition).
    void applySearch(const data::Condition& condition);

    QDate shownDay() const { return m_day; }
    GridView* grid() const { return m_grid; }
    QComboBox* typeCombo() const { return m_types; }
    GridActions* actions() const { return m_actions; }
    // Rows that pass the filter, in order.
    int visibleRows() const;

    // The folder the logs are read from (AppFolder); defaults to the login
    // context's.
    void setAppFolder(const QString& folder) { m_appFolder = folder; }

    static void showLog(QWidget* parent, const QString& preselectedType);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRows();

    QDateEdit* m_date;
    QComboBox* m_types;
    GridView* m_grid;
    ListModel* m_model;
    GridActions* m_actions;
    QString m_preselected;
    QString m_appFolder;
    QString m_type; // shown type; empty: every type
    data::Condition m_search;
    QList<settings::LogRecord> m_records;
    QDate m_day;
    bool m_loadedOnce = false;
};

} // namespace horalog::ui
