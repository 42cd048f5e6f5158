#pragma once
// 基础设定 (TFormTable): the five free code lists the employee editor offers,
// one page each in the order 职位 (JOB), 学历 (EDUC), 岗位 (POS), 民族
// (NATIVE), 籍贯 (PLACE). Each page shows the current row's code ("编码")
// and name ("名称") above the list. A new row gets the next two-digit code;
// a name must not be empty and must not equal, letter case ignored, another
// row's name of the same list (a row saved again under its own name is
// fine). Changes are held until "保存" or until the window closes, and then
// written list by list, each in one transaction.

#include "personnel/codelists.h"
#include "ui/base/basewindows.h"

#include <memory>
#include <vector>

class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace horalog::ui {

class TFormTable : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormTable(QWidget* parent = nullptr);
    ~TFormTable() override;

    QTabWidget* pages() const { return m_pages; }
    QLineEdit* keyEdit() const { return m_key; }
    QLineEdit* nameEdit() const { return m_name; }
    QTableWidget* listGrid(int page) const;
    personnel::CodeList& list(int page) { return *m_lists.at(static_cast<size_t>(page)); }
    QAction* action(const QString& name) const;

    // The actions of the page shown.
    void addRow(); // starts a new row: the next code, the name box focused
    void modifyRow(); // the current row's name becomes editable
    bool saveRow(); // takes the name box into the held row; false when refused
    void deleteRow();
    bool saveAll(); // writes the held changes of all five lists

protected:
    void done(int r) override;

private:
    int page() const;
    void showRows(int page);
    void showCurrent();

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_key = nullptr;
    QLineEdit* m_name = nullptr;
    std::vector<std::unique_ptr<personnel::CodeList>> m_lists;
    std::vector<QTableWidget*> m_grids;
    enum class Mode { Browse, Adding, Editing } m_mode = Mode::Browse;
};

} // namespace horalog::ui
