// The personnel widgets offscreen, on SQLite and PostgreSQL: the department
// tree (hidden codes, parentless departments), the personnel tree's check
// boxes, the search bar, the employee picker (period population, adding,
// removing, no duplicates, the result), and the department window with
// every action, its refusals, the repair on opening, its rights and the
// export read back by openpyxl.
#include "access/rights.h"
#include "data/departmenttables.h"
#include "data/period.h"
#include "settings/appconfig.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/messages.h"
#include "ui/personnel/departmenttree.h"
#include "ui/personnel/departmentwindow.h"
#include "ui/personnel/employeeselect.h"
#include "ui/personnel/persontreeview.h"
#include "uitestdb.h"
#include "xlsxreader.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

QString tx(const char* key)
{
    // Expected texts come from the language resources by key, so these tests do not depend on the
    // wording.
    return texts::gloRs(QString::fromLatin1(key));
}

data::Date ymd(int y, unsigned m, unsigned d)
{
    return data::Date::fromYmd(y, m, d);
}

// Each employee's enrol number is "0000" plus the work number; a left date that is not valid is
// stored as NULL.
void employee(
    data::Connection& db, const char* id, const char* name, const char* dep, data::Date entered, data::Date left = {})
{
    db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA) VALUES (?,?,?,?,?,?)",
        {data::text(id), data::text(std::string("0000") + id), data::text(name), data::text(dep), entered,
            left.valid() ? data::Value(left) : data::Value(data::Null{})});
}

// 生产部 (01) with 一车间 (0101), 行政部 (02); employees of March 2026.
void fillStaff(data::Connection& db)
{
    // 0101 is a sub-department of 01 because its code begins with 01.
    for (auto [code, name] : {std::pair{"01", "生产部"}, {"0101", "一车间"}, {"02", "行政部"}})
        data::insertDepartment(db, code, name);
    employee(db, "1001", "张三", "0101", ymd(2020, 1, 1));
    employee(db, "1002", "李四", "0101", ymd(2020, 1, 1), ymd(2026, 3, 15)); // left during March
    employee(db, "1003", "王五", "0101", ymd(2026, 3, 20)); // hired in March
    employee(db, "1004", "赵六", "0101", ymd(2020, 1, 1), ymd(2026, 2, 27)); // left before March
    employee(db, "1005", "Zhang Wei", "02", ymd(2020, 1, 1));
    // Entered after 31 March, so it is outside the period, like 1004.
    employee(db, "1006", "钱七", "01", ymd(2026, 4, 2)); // hired after March
}

// Types text as key presses carrying it, also characters QTest's key
// clicks cannot name (Chinese).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// March 2026 under the key "202603"; only staff who are in the company during it are offered.
const data::Period kMarch{"202603", ymd(2026, 3, 1), ymd(2026, 3, 31)};

class TestTrees : public QObject {
    Q_OBJECT

    QStringList m_messages;
    // Consumed front first, one for each Question message; once the queue is empty every question
    // is answered yes.
    QList<bool> m_answers;

private slots:
    void initTestCase()
    {
        // Every kind of message is recorded; only questions take an answer from the queue, and all
        // other kinds return true.
        setMessageInterceptor([this](MessageKind k, const QString& text) {
            m_messages << text;
            if (k == MessageKind::Question && !m_answers.isEmpty())
                return m_answers.takeFirst();
            return true;
        });
    }
    void cleanupTestCase() { setMessageInterceptor({}); }
    void init()
    {
        // Cleared for each test, so takeLast() and value() see only this test's messages.
        m_messages.clear();
        m_answers.clear();
    }

    void departmentTreeShowsOnlyCodesWithALevel()
    {
        QTreeWidget tree;
        // The input is unsorted and mixes valid codes with a three-character code, a
        // fourteen-character code, a code whose parent 03 is missing and a code with spaces around
        // it.
        TMyTreeViewMethod::FillDeptTree({{"0101", "一车间"}, {"01", "生产部"}, {"011", "odd"},
                                            {"01010101010101", "too long"}, {"0301", "no parent"}, {" 02 ", "行政部"}},
            &tree);
        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree.topLevelItem(0);
        QCOMPARE(root->text(0), tx("DEPNAM"));
        QCOMPARE(TMyTreeViewMethod::nodeCode(root), QString());
        QVERIFY(root->isExpanded());
        // 0301 has no parent in the list, so it is hung under the root and not dropped.
        QCOMPARE(root->childCount(), 3); // 01, 02 and the parentless 0301
        QCOMPARE(TMyTreeViewMethod::nodeCode(root->child(0)), QStringLiteral("01"));
        QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("一车间"));
        // The spaces around " 02 " are trimmed before the code is placed.
        QCOMPARE(TMyTreeViewMethod::nodeCode(root->child(1)), QStringLiteral("02"));
        QCOMPARE(TMyTreeViewMethod::nodeCode(root->child(2)), QStringLiteral("0301"));
        int nodes = 0;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            ++nodes;
        // Root, 01, 0101, 02 and 0301; the three-character code and the overlong code get no node.
        QCOMPARE(nodes, 5);
        // LevelOf takes the layout string first and the code second; 0102 comes out at level 2.
        QCOMPARE(TMyTreeViewMethod::LevelOf(QStringLiteral("222222"), QStringLiteral("0102")), 2);
    }

    void checkBoxesFollowTheTree()
    {
        PersonTreeView view;
        // Employees are given as work number, enrol number, department code and name.
        TVtHelper::BuildPersonTree(&view, {{"01", "生产部"}, {"0101", "一车间"}, {"0102", "二车间"}, {"02", "行政部"}},
            {{"1", "00000001", "0101", "甲"}, {"2", "00000002", "0101", "乙"}, {"3", "00000003", "02", "丙"}});
        PersonTreeModel* m = view.personModel();
        // The tester checks the model's consistency on each change it makes during this test.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto& t = view.tree();
        // Nodes are found by index in the person tree, and the same index is used for the check
        // states.
        const int top = t.findDepartment("01"), shop = t.findDepartment("0101"), empty = t.findDepartment("0102");
        // A single top row, node 0, holds all personnel.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->data(m->indexOfNode(0)).toString(), tx("AllPersonnel"));
        QCOMPARE(m->checkState(0), Qt::Unchecked);
        QSignalSpy changed(&view, &PersonTreeView::checksChanged);

        // As the check box click does: the delegate sets the check state.
        QVERIFY(m->setData(m->indexOfNode(shop), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(view.checkedEmployeeIds(), (QStringList{"1", "2"}));
        QCOMPARE(m->checkState(top), Qt::PartiallyChecked); // 二车间 is not checked
        QCOMPARE(m->checkState(0), Qt::PartiallyChecked);
        // Only fully checked departments are listed; 01 is partly checked, so it is missing.
        QCOMPARE(view.checkedDepartmentCodes(), QStringList{"0101"});
        // One setData call emits checksChanged once, even though several nodes change.
        QCOMPARE(changed.count(), 1);

        m->setChecked(t.findEmployee("2"), false);
        // Unchecking one employee makes the department partly checked, so it drops out of the
        // list.
        QCOMPARE(m->checkState(shop), Qt::PartiallyChecked);
        QCOMPARE(view.checkedDepartmentCodes(), QStringList());
        m->setChecked(top, true);
        // Checking a parent checks even a department with no employees.
        QCOMPARE(m->checkState(empty), Qt::Checked);
        QCOMPARE(view.checkedDepartmentCodes(), (QStringList{"01", "0101", "0102"}));
        // With true, departments under a fully checked parent are left out, which leaves 01 alone.
        QCOMPARE(view.checkedDepartmentCodes(true), QStringList{"01"});
        m->setChecked(t.findEmployee("3"), true);
        // With 02's only employee checked as well, every department is full and the root becomes
        // Checked.
        QCOMPARE(m->checkState(0), Qt::Checked);
        QCOMPARE(view.checkedEmployeeIds(), (QStringList{"1", "2", "3"}));
        view.setAllChecked(false);
        QVERIFY(view.checkedEmployeeIds().isEmpty());
        QCOMPARE(m->checkState(top), Qt::Unchecked);

        view.selectNode(t.findEmployee("3"));
        QCOMPARE(view.currentEmployeeId(), QStringLiteral("3"));
        // Selecting an employee makes its department the current department.
        QCOMPARE(view.currentDepartmentCode(), QStringLiteral("02"));
        view.setShowEntryDate(true);
        // Showing the entry date adds a fourth column, headed by the EMPENT text.
        QCOMPARE(m->columnCount(), 4);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), tx("EMPENT"));
    }

    void pickerOffersThePeriodsPopulation_data() { test::addBackendRows(); }
    void pickerOffersThePeriodsPopulation()
    {
        HORALOG_OPEN_TEST_DB(t, "picker");
        // Staff of March; 1006 enters only in April.
        fillStaff(t->db());
        TFEmployeeSelect w;
        w.load(t->db(), kMarch);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), tx("EmployeeSelection"));
        PersonTreeView* tree = w.findChild<PersonTreeView*>("VtEmplList");
        QVERIFY(tree);
        QCOMPARE(tree, w.tree());
        const auto& pt = tree->tree();
        // Still employed, left during March and hired in March; not who left
        // before March or came after it.
        for (const char* id : {"1001", "1002", "1003", "1005"})
            QVERIFY2(pt.findEmployee(id) >= 0, id);
        for (const char* id : {"1004", "1006"})
            QVERIFY2(pt.findEmployee(id) < 0, id);
        // All nodes start unchecked.
        QVERIFY(tree->checkedEmployeeIds().isEmpty());

        // A missing button fails the test; QVERIFY returns only from this lambda.
        auto click = [&](const char* name) {
            auto* b = w.findChild<QPushButton*>(name);
            QVERIFY2(b, name);
            QTest::mouseClick(b, Qt::LeftButton);
        };
        // Work numbers of the chosen rows, in list order.
        auto listed = [&] {
            QStringList ids;
            for (const SelectedEmployee& e : w.selectedEmployees())
                ids << e.id;
            return ids;
        };
        tree->personModel()->setChecked(pt.findDepartment("0101"), true);
        // Adds the checked employees of 0101 in tree order.
        click("BtnAdd2");
        QCOMPARE(listed(), (QStringList{"1001", "1002", "1003"}));
        // A second add of the same checked employees adds no second row for any of them.
        click("BtnAdd2"); // twice: still one row each
        QCOMPARE(listed(), (QStringList{"1001", "1002", "1003"}));
        const QList<SelectedEmployee> rows = w.selectedEmployees();
        // Each row keeps the work number, the enrol number ("0000" plus the id) and the name.
        QCOMPARE(rows.at(1), (SelectedEmployee{"1002", "00001002", "李四"}));

        // A double-click on an employee adds that employee.
        const int zhang = pt.findEmployee("1005");
        tree->selectNode(zhang);
        // A valid rectangle shows that the node is visible, so the clicks below land on it.
        const QRect r = tree->visualRect(tree->personModel()->indexOfNode(zhang));
        QVERIFY(r.isValid());
        // The press of a double-click follows a first click, as with a mouse.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(listed(), (QStringList{"1001", "1002", "1003", "1005"}));

        // Removing the selected rows, all rows, then adding everybody.
        QTreeWidget* list = w.findChild<QTreeWidget*>("lvSelected");
        QVERIFY(list);
        // Rows 0 and 2 are 1001 and 1003, which leaves 1002 and 1005.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        click("btnDel");
        QCOMPARE(listed(), (QStringList{"1002", "1005"}));
        click("btnDelAll");
        QVERIFY(listed().isEmpty());
        // Add all puts in the whole period population, in tree order.
        click("btnAddAll");
        QCOMPARE(listed(), (QStringList{"1001", "1002", "1003", "1005"}));

        click("BtnConfirm");
        // Confirm closes the dialog as accepted and keeps the chosen rows.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.selectedEmployees().size(), 4);
    }

    void searchBarFindsInTree_data() { test::addBackendRows(); }
    void searchBarFindsInTree()
    {
        HORALOG_OPEN_TEST_DB(t, "search");
        fillStaff(t->db());
        // A second employee whose name contains 张三, so the search has two hits to step between.
        employee(t->db(), "2001", "张三丰", "02", ymd(2020, 1, 1));
        TFEmployeeSelect w;
        w.load(t->db(), kMarch);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TframeEmplSelect* bar = w.searchBar();
        const auto& pt = w.tree()->tree();
        auto currentId = [&] { return w.tree()->currentEmployeeId(); };
        // Mixed search by name is on when the bar opens.
        QVERIFY(bar->mixed()->isChecked());
        QVERIFY(bar->byName()->isChecked());

        // Typing searches from the first node.
        typeText(bar->searchEdit(), QStringLiteral("张三"));
        // 1001, under 01, comes before 2001, under 02, in tree order.
        QCOMPARE(currentId(), QStringLiteral("1001"));
        // The button searches on after the current node, then from the top.
        QTest::mouseClick(bar->findButton(), Qt::LeftButton);
        QCOMPARE(currentId(), QStringLiteral("2001"));
        QTest::mouseClick(bar->findButton(), Qt::LeftButton);
        // Past the last hit the search starts again from the top.
        QCOMPARE(currentId(), QStringLiteral("1001"));

        // Letter case does not matter; enrol numbers only when chosen.
        QVERIFY(bar->FindInTree(QStringLiteral("zhang"), true));
        // The lower-case "zhang" matches "Zhang Wei".
        QCOMPARE(currentId(), QStringLiteral("1005"));
        bar->mixed()->setChecked(false);
        bar->byEnrolNumber()->setChecked(true);
        QVERIFY(bar->FindInTree(QStringLiteral("00001003"), true));
        QCOMPARE(currentId(), QStringLiteral("1003"));
        // Searching by enrol number alone does not look at names.
        QVERIFY(!bar->FindInTree(QStringLiteral("王五"), true));
        bar->byWorkNumber()->setChecked(true);
        QVERIFY(bar->FindInTree(QStringLiteral("2001"), true));
        QCOMPARE(currentId(), QStringLiteral("2001"));
        QVERIFY(!bar->FindInTree(QStringLiteral("行政"), true)); // departments never match
        QVERIFY(!bar->FindInTree(QString(), true));
        // A failed or empty search leaves the current node where it was.
        QCOMPARE(currentId(), QStringLiteral("2001"));
        QVERIFY(pt.findEmployee("2001") >= 0);
    }

    void departmentWindow_data() { test::addBackendRows(); }
    void departmentWindow()
    {
        HORALOG_OPEN_TEST_DB(t, "deptwindow");
        data::Connection& db = t->db();
        data::insertDepartment(db, "01", "生产部");
        employee(db, "1001", "张三", "01", ymd(2020, 1, 1));
        // 0207 has no department row yet, and neither has its parent 02.
        employee(db, "1002", "李四", "0207", ymd(2020, 1, 1)); // names no department

        // Each backend gets its own home folder, emptied first, so files from another run are not
        // found.
        const QString home = test::testFolder() + "/depthome-" + (t->isPg() ? "pg" : "sqlite") + "/";
        QDir(home).removeRecursively();
        QVERIFY(settings::ensureHomeFolder(home));
        TFactoryEx factory(home);
        // The window works through the factory's own connection, opened again on the same test
        // database.
        factory.setConnection(t->reopen());
        auto& ctx = factory.context();
        ctx.UserName = QStringLiteral("admin");
        ctx.UserRights = access::allRights();
        ctx.AppFolder = home;
        ctx.Period = kMarch;

        TFormDept w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Opening repaired the tree: 0207 and its parent 02 exist now.
        auto rows = [&] {
            std::map<std::string, std::string> m;
            for (const auto& r : data::departmentRows(db))
                m[r.DEPTID] = r.DEPNAM;
            return m;
        };
        // Missing departments are created with a generated name made of a fixed text and the code.
        QCOMPARE(QString::fromStdString(rows().at("0207")), QStringLiteral("新增部门0207"));
        QCOMPARE(QString::fromStdString(rows().at("02")), QStringLiteral("新增部门02"));
        DepartmentTreeView* tree = w.findChild<DepartmentTreeView*>("DeptTreeView");
        QVERIFY(tree);
        QVERIFY(tree->itemOfCode("0207"));
        QCOMPARE(tree->itemOfCode("0207")->parent(), tree->itemOfCode("02"));

        ButtonFrame* frame = w.buttons();
        auto act = [&](const char* name) { return frame->action(QString::fromLatin1(name)); };
        // Save is enabled only while adding or renaming.
        QVERIFY(!act("SaveBtn")->isEnabled());
        QVERIFY(act("AddBtn")->isEnabled());

        // Adding under the root.
        tree->setCurrentItem(tree->rootItem());
        act("AddBtn")->trigger();
        QCOMPARE(w.mode(), TFormDept::Mode::Adding);
        QVERIFY(act("SaveBtn")->isEnabled());
        for (const char* off : {"AddBtn", "UpdateBtn", "DelBtn", "PrintBtn", "ExportBtn"})
            QVERIFY2(!act(off)->isEnabled(), off);
        QVERIFY(w.nameBox()->text().isEmpty());
        // The code the new department will get is shown while adding.
        QCOMPARE(w.findChild<QLabel*>("DEPTID")->text(), QStringLiteral("03"));
        // Real key events, so the name box reacts as if the name were typed.
        typeText(w.nameBox(), QStringLiteral("行政部"));
        act("SaveBtn")->trigger();
        QCOMPARE(w.mode(), TFormDept::Mode::Browsing);
        QCOMPARE(QString::fromStdString(rows().at("03")), QStringLiteral("行政部"));
        QCOMPARE(tree->currentDepartmentCode(), QStringLiteral("03"));
        // A successful save shows no message.
        QVERIFY(m_messages.isEmpty());

        // A duplicate name is refused and the window stays in its mode.
        tree->selectDepartment("01");
        act("AddBtn")->trigger();
        typeText(w.nameBox(), QStringLiteral("行政部"));
        QVERIFY(!w.save());
        QCOMPARE(m_messages.takeLast(), QStringLiteral("部门重复"));
        QCOMPARE(w.mode(), TFormDept::Mode::Adding);
        w.nameBox()->setText(QStringLiteral("一车间"));
        QVERIFY(w.save());
        // The first child of 01 gets the code 01 followed by 01.
        QCOMPARE(QString::fromStdString(rows().at("0101")), QStringLiteral("一车间"));

        // Cancel leaves the mode without writing.
        act("AddBtn")->trigger();
        w.nameBox()->setText(QStringLiteral("never stored"));
        act("CancelBtn")->trigger();
        QCOMPARE(w.mode(), TFormDept::Mode::Browsing);
        // 01, 02, 0207, 03 and 0101; the cancelled name was never stored.
        QCOMPARE(rows().size(), 5u);

        // Renaming: the root is refused, a department takes its new name.
        tree->setCurrentItem(tree->rootItem());
        act("UpdateBtn")->trigger();
        // Renaming the root is refused only when saving, with the message read next.
        QVERIFY(!w.save());
        QCOMPARE(m_messages.takeLast(), tx("SelectParentDeptAwoke"));
        act("CancelBtn")->trigger();
        tree->selectDepartment("0207");
        // Selecting a department fills the name box with its name.
        QCOMPARE(w.nameBox()->text(), QStringLiteral("新增部门0207"));
        act("UpdateBtn")->trigger();
        w.nameBox()->setText(QStringLiteral("仓库"));
        act("SaveBtn")->trigger();
        QCOMPARE(QString::fromStdString(rows().at("0207")), QStringLiteral("仓库"));
        QCOMPARE(tree->itemOfCode("0207")->text(0), QStringLiteral("仓库"));

        // Deleting: asked first; refused while employees or sub-departments remain.
        struct Del {
            const char* code;
            bool answer;
            QString message; // empty: deleted (or not asked further)
            bool gone;
        };
        const Del dels[] = {
            {"", true, tx("RootNodeCannotDeleteAwoke"), false},
            {"01", true, tx("NextNodeCannotDeleteAwoke"), false},
            {"0207", true, tx("HaveEmployeeCannotDeleteAwoke"), false},
            {"03", false, {}, false}, // No: nothing happens
            {"03", true, {}, true},
        };
        for (const Del& d : dels) {
            // The root is selected by the empty code, and the check expects that to succeed.
            QVERIFY(tree->selectDepartment(d.code));
            m_messages.clear();
            m_answers = {d.answer};
            act("DelBtn")->trigger();
            // The confirmation question always comes first. value(1) gives an empty string when no
            // second message follows, which is the case for No and for a successful delete.
            QCOMPARE(m_messages.value(0), tx("IsDeleteHistory"));
            QCOMPARE(m_messages.value(1), d.message);
            // The root has no row, so its count is zero whatever happens; that is why the expected
            // value also holds for the empty code.
            QCOMPARE(rows().count(d.code) == 0, d.gone || QByteArray(d.code).isEmpty());
            // The root item always exists, so for the empty code it never comes back as null.
            QCOMPARE(tree->itemOfCode(d.code) == nullptr, d.gone);
        }

        // The department list exported, read back by openpyxl.
        const QString file = test::testFolder() + "/depts.xlsx";
        QFile::remove(file);
        // The chooser returns the test file without a dialog, and the opener returns true, so the
        // exported file is written and read back here.
        setSaveFileChooser([&](QWidget*, const QString&) { return file; });
        setFileOpener([](const QString&) { return true; });
        QVERIFY(w.exportList());
        const QJsonObject s = test::xlsxSheet(test::readXlsx(file), 0);
        // Cell (1,1) holds the list's title.
        QCOMPARE(test::xlsxCell(s, 1, 1)["v"].toString(), tx("DeptListTitle"));
        QStringList codes;
        // Codes are collected from column 1 of the first twelve rows; 03 was deleted and must be
        // missing.
        for (int row = 1; row <= 12; ++row)
            codes << test::xlsxCell(s, row, 1)["v"].toString();
        QVERIFY2(
            codes.contains("0101") && codes.contains("0207") && !codes.contains("03"), qPrintable(codes.join(',')));
        const int at = codes.indexOf("0207");
        // at is a zero-based index into the list of rows, which start at 1, so the sheet row is at
        // + 1 and the name is in column 2.
        QCOMPARE(test::xlsxCell(s, at + 1, 2)["v"].toString(), QStringLiteral("仓库"));
        // The stubs are reset so later tests get the normal dialogs.
        setSaveFileChooser({});
        setFileOpener({});
    }

    void departmentWindowWithoutChangeRights_data() { test::addBackendRows(); }
    void departmentWindowWithoutChangeRights()
    {
        HORALOG_OPEN_TEST_DB(t, "deptrights");
        data::insertDepartment(t->db(), "01", "生产部");
        const QString home = test::testFolder() + "/deptrights-" + (t->isPg() ? "pg" : "sqlite") + "/";
        QDir(home).removeRecursively();
        QVERIFY(settings::ensureHomeFolder(home));
        TFactoryEx factory(home);
        factory.setConnection(t->reopen());
        auto& ctx = factory.context();
        ctx.AppFolder = home;
        ctx.Period = kMarch;
        // Group 9 grants the window and printing only.
        QString rights = access::allRights();
        // Ten flags for group 9, starting at offset 80.
        rights.replace(80, 10, QStringLiteral("1000000100"));
        ctx.UserRights = rights;
        TFormDept w;
        for (const char* off : {"AddBtn", "UpdateBtn", "DelBtn", "ExportBtn"})
            QVERIFY2(!w.buttons()->action(QString::fromLatin1(off))->isEnabled(), off);
        QVERIFY(w.buttons()->action("PrintBtn")->isEnabled());
        // Without the right, add() does not enter Adding.
        w.add();
        QCOMPARE(w.mode(), TFormDept::Mode::Browsing);
        // Delete is refused without the right and removes nothing.
        QVERIFY(!w.deleteCurrent());
        // The tree stays usable for looking.
        QVERIFY(w.tree()->isEnabled());
        QVERIFY(w.tree()->selectDepartment("01"));
        // Selecting still fills the name box, so departments can be looked at.
        QCOMPARE(w.nameBox()->text(), QStringLiteral("生产部"));
    }
};

} // namespace

// Creates the application and runs every private slot of the test object.
QTEST_MAIN(TestTrees)
#include "test_trees.moc"
