#pragma once
// TFOperLog ("操作日志"): shows one day's operation log filtered by log type.
// Opened modally by the windows that write the log (device manager with
// "在线检测", employee import with "人事导入", analysis with "数据分析").
// A missing log file shows an empty grid; nothing is reported.

#include "ui/base/basewindows.h"

#include <QDate>

class QComboBox;
class QDateEdit;
class QStandardItemModel;
class QSortFilterProxyModel;

namespace horalog::ui {

class GridView;

class TFOperLog : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFOperLog(QWidget* parent = nullptr);

    // The type chosen when a day is loaded.
    void setPreselectedType(const QString& logType) { m_preselected = logType; }
    // Loads a day; also done for today when the window is shown.
    void loadDay(const QDate& day);
    void filterType(const QString& logType);

    QDate shownDay() const { return m_day; }
    GridView* grid() const { return m_grid; }
    QComboBox* typeCombo() const { return m_types; }
    // Rows that pass the filter, in order.
    int visibleRows() const;

    // The folder the logs are read from (AppFolder); defaults to the login
    // context's.
    void setAppFolder(const QString& folder) { m_appFolder = folder; }

    static void showLog(QWidget* parent, const QString& preselectedType);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateEdit* m_date;
    QComboBox* m_types;
    GridView* m_grid;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QString m_preselected;
    QString m_appFolder;
    QDate m_day;
    bool m_loadedOnce = false;
};

} // namespace horalog::ui
