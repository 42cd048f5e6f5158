#pragma once
// The frame of the record-at-a-time policy editors (rules, statistic items,
// holidays, periods): a grid of the table's rows and a navigator (first,
// prior, next, last, insert, delete, edit, post, cancel). One row is edited
// at a time in the grid; "post" saves it through the window's rules, a
// refusal shows its message and keeps the row in editing, "cancel" drops
// the change. Closing the window saves a pending change.

#include "policy/policyresult.h"
#include "ui/base/basewindows.h"
#include "ui/base/listroutines.h"

#include <QStringList>

class QTableWidget;
class QVBoxLayout;

namespace horalog::ui {

class PolicyRecordWindow : public TSenBasic, public RecordEditor {
    Q_OBJECT
public:
    QTableWidget* grid() const { return m_grid; }
    TDBNavigator* navigator() const { return m_navigator; }

    // RecordEditor
    bool isEditing() const override { return m_editRow >= 0; }
    bool post() override;
    void cancel() override;

    // The navigator's editing actions, callable directly.
    bool insertRow();
    bool editRow();
    bool deleteRow(bool ask = true);
    void reload();
    // The shown texts of a row.
    QStringList rowTexts(int row) const;
    void setCell(int row, int column, const QString& text);

protected:
    // columns: titles; editable: per column; checks: columns shown as check
    // boxes ("True"/"False").
    PolicyRecordWindow(const QString& name, int rightsGroup, const QString& title, const QStringList& columns,
        QVector<bool> editable, QVector<bool> checks, QWidget* parent);

    // The rows as texts, one list a row in column order.
    virtual std::vector<QStringList> loadRows() = 0;
    virtual QStringList newRow() = 0; // empty when rows cannot be added
    // Saves the row; `original` is the row before the change (empty for new).
    virtual policy::PolicyResult saveRow(const QStringList& row, const QStringList& original) = 0;
    // Deletes the row; refused rows stay. Asked before unless `ask` is false.
    virtual policy::PolicyResult removeRow(const QStringList& row, bool ask) = 0;
    virtual bool canInsertAndDelete() const { return true; }

    QVBoxLayout* layoutOf() const { return m_layout; }
    void done(int r) override;

private:
    void setRow(int row, const QStringList& texts);
    void updateEditable();

    QVBoxLayout* m_layout;
    QTableWidget* m_grid;
    TDBNavigator* m_navigator;
    QVector<bool> m_editable;
    QVector<bool> m_checks;
    int m_editRow = -1;
    QStringList m_original; // empty while inserting
};

} // namespace horalog::ui
