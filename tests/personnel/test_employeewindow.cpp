// The employee windows offscreen, on SQLite and PostgreSQL: the period's list
// with its department filter and the leavers' colour, continuous entry in the
// detail editor with its refusals and digit-only boxes, leave and re-entry,
// ages, the rights of the extra actions, the batch change of a checked
// department, and the code-list window's keys and case-variant names.
#include "access/rights.h"
#include "data/departmenttables.h"
#include "data/period.h"
#include "personnel/employees.h"
#include "settings/appconfig.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"
#include "ui/personnel/batchmodifywindow.h"
#include "ui/personnel/codelistwindow.h"
#include "ui/personnel/departmenttree.h"
#include "ui/personnel/employeeeditor.h"
#include "ui/personnel/employeewindow.h"
#include "ui/personnel/persontreeview.h"
#include "uitestdb.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

data::Date ymd(int y, unsigned m, unsigned d)
{
    return data::Date::fromYmd(y, m, d);
}

// March 2026 under the key "202603", from its first to its last day; an employee is listed only if
// they left on or after 1 March and entered on or before 31 March, so 1004 and 1006 fall outside.
const data::Period kMarch{"202603", ymd(2026, 3, 1), ymd(2026, 3, 31)};
// Fixed date handed to setToday, so the leave date and the ages below come out the same on every
// run.
const QDate kToday(2026, 3, 16);

// Each employee's enrol number is "0000" plus the work number, so 1001 gets 00001001; a left date
// that is not valid is stored as NULL. Every row starts on rule "001", so the batch test can tell
// changed rows by "002".
void employee(data::Connection& db, const char* id, const char* name, const char* dep, data::Date entered,
    data::Date left = {}, const char* idNumber = "")
{
    db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA,EMPIDC,EMPCLA) VALUES "
               "(?,?,?,?,?,?,?,'001')",
        {data::text(id), data::text(std::string("0000") + id), data::text(name), data::text(dep), entered,
            left.valid() ? data::Value(left) : data::Value(data::Null{}), data::text(idNumber)});
}

// Staff of March on three departments, with people who leave or enter on both sides of the period.
// Class "002" is added so the batch window's shift box has a second choice.
void fillStaff(data::Connection& db)
{
    for (auto [code, name] : {std::pair{"01", "生产部"}, {"0101", "一车间"}, {"02", "行政部"}})
        data::insertDepartment(db, code, name);
    employee(db, "1001", "张三", "0101", ymd(2020, 1, 1), {}, "110101800101123");
    employee(db, "1002", "李四", "0101", ymd(2020, 1, 1), ymd(2026, 3, 15)); // left during March
    employee(db, "1003", "王五", "01", ymd(2026, 3, 20)); // hired in March
    employee(db, "1004", "赵六", "0101", ymd(2020, 1, 1), ymd(2026, 2, 27)); // left before March
    employee(db, "1005", "Zhang Wei", "02", ymd(2020, 1, 1));
    // The brackets go through the dialect's translate, so the same statement runs on SQLite and on
    // PostgreSQL.
    db.execute(db.dialect().translate("INSERT INTO [CLASS] (CLASID,CLANAM,CLAPSJ,CLATIM) VALUES ('002','夜班',0,'')"));
}

// Reads one column of an employee's row, taking the row with the highest EMPNTD when there are
// several.
QString field(data::Connection& db, const char* id, const char* column)
{
    auto st = db.query(
        std::string("SELECT ") + column + " FROM EMPLOYEE WHERE EMPLID=? ORDER BY EMPNTD DESC", {data::text(id)});
    // A missing row and a NULL both give an empty string, so tests compare them against QString().
    if (!st->next() || st->isNull(0))
        return {};
    const QString v = QString::fromStdString(st->text(0));
    // Date columns are cut to their first ten characters, so both backends compare as yyyy-MM-dd;
    // "2026-03-16 00:00:00" would become "2026-03-16".
    return QString::fromLatin1(column).startsWith(QLatin1String("EMPENT")) || QString::fromLatin1(column) == "EMPLEA"
            || QString::fromLatin1(column) == "EMPBIR"
        ? v.left(10)
        : v;
}

// Keeps every message text shown during a test, and a queue of answers for the questions.
class TestEmployeeWindow : public QObject {
    Q_OBJECT
    QStringList m_messages;
    // Consumed front first, one for each Question message; once the queue is empty every question
    // is answered yes.
    QList<bool> m_answers;
    std::unique_ptr<test::UiTestDb> m_t;
    std::unique_ptr<TFactoryEx> m_factory;

    // A fresh database with the staff of March and a factory logged in with
    // the given rights.
    bool open(const QString& backend, const QString& rights = access::allRights())
    {
        // The old session is released before the database it was opened on is replaced.
        m_factory.reset();
        // A null result means this backend is not available here, and the caller skips the test.
        m_t = test::UiTestDb::open(backend, QStringLiteral("emplwin"));
        if (!m_t)
            return false;
        fillStaff(m_t->db());
        m_factory = m_t->openSession(QStringLiteral("emplhome"), rights, kMarch);
        if (!m_factory)
            return false;
        // The selected department is shared between windows; clearing it keeps an earlier test's
        // choice from filtering the new list.
        currentDepartment() = {};
        return true;
    }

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
    // The interceptor is removed first, then the session before its database, in the same order
    // that open() uses.
    void cleanupTestCase()
    {
        setMessageInterceptor({});
        m_factory.reset();
        m_t.reset();
    }
    void init()
    {
        // Cleared for each test, so last() and takeLast() see only this test's messages.
        m_messages.clear();
        m_answers.clear();
    }

    // One row per backend, fetched below as "backend".
    void listShowsThePeriodByDepartment_data() { test::addBackendRows(); }
    void listShowsThePeriodByDepartment()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        TFormEmployee w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Four of the five employees; 1004 left before March.
        QCOMPARE(w.shownCount(), qint64(4)); // 1001, 1002 (left in March), 1003 (hired in March), 1005
        // The first status panel ends with the same count.
        QVERIFY(w.findChild<TStatusBarEx*>()->panelText(0).endsWith(QStringLiteral("4")));
        // Choosing 01 also lists its sub-department 0101: 1001 and 1002 from 0101 plus 1003 from
        // 01, three in all.
        QVERIFY(w.tree()->selectDepartment(QStringLiteral("01")));
        QCOMPARE(w.shownCount(), qint64(3)); // 01 and 0101
        QCOMPARE(currentDepartment().code, QStringLiteral("01"));
        QVERIFY(w.tree()->selectDepartment(QStringLiteral("02")));
        QCOMPARE(w.shownCount(), qint64(1));
        QCOMPARE(w.list()->value(0, QStringLiteral("EMPLID")).toString(), QStringLiteral("1005"));

        // The leaver's row is drawn on aqua, the others are not.
        w.tree()->selectDepartment(QString());
        // Clearing the department filter lists all four again before the colour check.
        QVERIFY(w.selectWorkNumber(QStringLiteral("1001")));
        const int col = w.list()->columnOfField(QStringLiteral("EMPLID"));
        QVERIFY(w.selectWorkNumber(QStringLiteral("1001")));
        // The sample is taken near the right edge of the EMPLID cell to miss its text. The y value
        // is scaled from viewport to image height, so a grab taken at another device pixel ratio
        // still hits the row.
        const QImage shot = w.grid()->viewport()->grab().toImage();
        // Returns an invalid colour for a work number that is not listed, and that never equals
        // cyan.
        const auto pixel = [&](const char* id) {
            for (int row = 0; row < w.list()->rowCount(); ++row)
                if (w.list()->value(row, QStringLiteral("EMPLID")).toString() == QLatin1String(id)) {
                    const QRect r = w.grid()->visualRect(w.list()->index(row, col));
                    return shot.pixelColor(
                        r.right() - 3, r.center().y() * shot.height() / w.grid()->viewport()->height());
                }
            return QColor();
        };
        QCOMPARE(pixel("1002"), QColor(Qt::cyan));
        QVERIFY(pixel("1005") != QColor(Qt::cyan));

        // Coded fields show the names of their codes.
        m_t->db().execute("UPDATE EMPLOYEE SET EMPSEX='02',EMPMAR='01' WHERE EMPLID='1001'");
        // The list is read again from the database, so the codes just written are shown.
        w.reload();
        QVERIFY(w.selectWorkNumber(QStringLiteral("1001")));
        // The display text is the name of the code; the stored code itself is not shown.
        for (int row = 0; row < w.list()->rowCount(); ++row)
            if (w.list()->value(row, QStringLiteral("EMPLID")).toString() == QLatin1String("1001")) {
                QCOMPARE(w.list()->displayText(row, w.list()->columnOfField(QStringLiteral("EMPSEX"))),
                    QStringLiteral("女"));
                QCOMPARE(w.list()->displayText(row, w.list()->columnOfField(QStringLiteral("EMPMAR"))),
                    QStringLiteral("已婚"));
            }
    }

    void continuousEntryInTheEditor_data() { test::addBackendRows(); }
    void continuousEntryInTheEditor()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        // New rows enter today: the period is this month's here.
        const QDate today = QDate::currentDate();
        // calendarMonth gives back a value that must be dereferenced; the key is built from
        // today's year and month.
        m_factory->context().Period = *data::Period::calendarMonth(data::monthKey(today.year(), today.month()));
        TFormEmployee w;
        // The department chosen in the tree is the one each new row starts with.
        w.tree()->selectDepartment(QStringLiteral("0101"));
        QStringList seen;
        // addEmployee opens the editor and returns only when it closes, so the editor is driven
        // from this zero-delay timer, which runs inside that wait. A failing QVERIFY here leaves
        // only the lambda.
        QTimer::singleShot(0, this, [&] {
            TFormEmplChild* e = w.openEditor();
            QVERIFY(e);
            QCOMPARE(e->state(), TFormEmplChild::State::Insert);
            // Work number, digits for the enrol number, and name.
            const char* rows[][3] = {{"2001", "57", "甲"}, {"2002", "4096", "乙"}, {"2003", "58", "丙"}};
            for (const auto& r : rows) {
                // Each new row starts with the department, rule "001" and today.
                QCOMPARE(e->fieldText(QStringLiteral("EMPDEP")), QStringLiteral("0101"));
                QCOMPARE(e->fieldText(QStringLiteral("EMPATT")), QStringLiteral("001"));
                QCOMPARE(e->fieldText(QStringLiteral("EMPENT")), QDate::currentDate().toString(Qt::ISODate));
                QCOMPARE(e->pages()->currentIndex(), 0);
                e->setFieldText(QStringLiteral("EMPLID"), QString::fromUtf8(r[0]));
                auto* car = static_cast<QLineEdit*>(e->control(QStringLiteral("EMPCAR")));
                car->clear();
                // The letters and the dash are sent as real keystrokes, so the box's digit-only
                // filter is what gets tested.
                QTest::keyClicks(car, QString::fromUtf8(r[1]) + QStringLiteral("x-"));
                QCOMPARE(car->text(), QString::fromUtf8(r[1])); // letters never get in
                e->setFieldText(QStringLiteral("EMPNAM"), QString::fromUtf8(r[2]));
                // A successful post stores the row and opens the next one in Insert, which is what
                // the loop relies on.
                QVERIFY(e->post());
                seen << e->lastWorkNumber();
                QCOMPARE(e->state(), TFormEmplChild::State::Insert);
            }
            // A work number of the period again: refused, the row stays in editing.
            e->setFieldText(QStringLiteral("EMPLID"), QStringLiteral("1001"));
            e->setFieldText(QStringLiteral("EMPCAR"), QStringLiteral("99"));
            e->setFieldText(QStringLiteral("EMPNAM"), QStringLiteral("丁"));
            QVERIFY(!e->post());
            QCOMPARE(m_messages.value(m_messages.size() - 1), QStringLiteral("工号重复"));
            QCOMPARE(e->state(), TFormEmplChild::State::Insert);
            // Closing asks about the pending row: No drops it.
            m_answers << false;
            e->reject();
        });
        w.addEmployee();
        QCOMPARE(seen, QStringList({"2001", "2002", "2003"}));
        data::Connection& db = m_t->db();
        // The digits are stored padded with zeros to eight places: 57 becomes 00000057 and 4096
        // becomes 00004096.
        QCOMPARE(field(db, "2001", "EMPCAR"), QStringLiteral("00000057"));
        QCOMPARE(field(db, "2002", "EMPCAR"), QStringLiteral("00004096"));
        QCOMPARE(field(db, "2003", "EMPDEP"), QStringLiteral("0101"));
        QCOMPARE(field(db, "2003", "EMPCLA"), QStringLiteral("001"));
        QCOMPARE(field(db, "2003", "EMPRES"), QStringLiteral("73"));
        QVERIFY(field(db, "1001", "EMPNAM") == QStringLiteral("张三"));
        // The refused row, dropped with No, never reaches the table.
        auto st = db.query("SELECT COUNT(*) FROM EMPLOYEE WHERE EMPNAM=?", {data::text("丁")});
        QVERIFY(st->next());
        QCOMPARE(st->toInt(0), int64_t(0));
        // The list shows the department of the last row, on its work number.
        QCOMPARE(w.list()->value(w.grid()->currentIndex().row(), QStringLiteral("EMPLID")).toString(),
            QStringLiteral("2003"));
    }

    void editingAnExistingEmployee_data() { test::addBackendRows(); }
    void editingAnExistingEmployee()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        TFormEmployee w;
        // With an existing row selected, the editor opens in Browse, not in Insert.
        QVERIFY(w.selectWorkNumber(QStringLiteral("1005")));
        QTimer::singleShot(0, this, [&] {
            TFormEmplChild* e = w.openEditor();
            QVERIFY(e);
            QCOMPARE(e->state(), TFormEmplChild::State::Browse);
            QCOMPARE(e->fieldText(QStringLiteral("EMPNAM")), QStringLiteral("Zhang Wei"));
            auto* name = static_cast<QLineEdit*>(e->control(QStringLiteral("EMPNAM")));
            name->setFocus();
            // The first keystroke in a field moves the editor from Browse to Edit.
            QTest::keyClicks(name, QStringLiteral("!"));
            QCOMPARE(e->state(), TFormEmplChild::State::Edit);
            // Enter in the identity number box computes birth date and age.
            auto* idc = static_cast<QLineEdit*>(e->control(QStringLiteral("EMPIDC")));
            // An 18-digit number; here the eight digits after the six-digit prefix, 19800101, come
            // back as 1980-01-01.
            idc->setText(QStringLiteral("110101198001011234"));
            QTest::keyClick(idc, Qt::Key_Return);
            QCOMPARE(e->fieldText(QStringLiteral("EMPBIR")), QStringLiteral("1980-01-01"));
            // Closing saves on Yes; the row keeps its own numbers (no clash with itself).
            m_answers << true;
            e->accept();
        });
        w.editEmployee();
        // The typed "!" is stored after the old name.
        QCOMPARE(field(m_t->db(), "1005", "EMPNAM"), QStringLiteral("Zhang Wei!"));
        QCOMPARE(field(m_t->db(), "1005", "EMPBIR"), QStringLiteral("1980-01-01"));
    }

    void leaveReentryAndAges_data() { test::addBackendRows(); }
    void leaveReentryAndAges()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        TFormEmployee w;
        // Leaving takes this date and not the clock's.
        w.setToday(kToday);
        QVERIFY(w.selectWorkNumber(QStringLiteral("1005")));
        // Answers the confirmation that leaveEmployee asks.
        m_answers << true;
        w.leaveEmployee();
        QCOMPARE(field(m_t->db(), "1005", "EMPLEA"), QStringLiteral("2026-03-16"));
        // The leave date falls inside March, so 1005 is still counted.
        QCOMPARE(w.shownCount(), qint64(4)); // a leaver of the period stays listed
        QVERIFY(w.selectWorkNumber(QStringLiteral("1005")));
        m_answers << true;
        w.reenterEmployee();
        QCOMPARE(field(m_t->db(), "1005", "EMPLEA"), QString());
        // Re-entry clears the leave date and writes this value to EMPHIS.
        QCOMPARE(field(m_t->db(), "1005", "EMPHIS"), QStringLiteral("000000000000"));
        m_answers << false; // No: nothing happens
        w.leaveEmployee();
        QCOMPARE(field(m_t->db(), "1005", "EMPLEA"), QString());

        // 1001's 15-digit number gives 1980-01-01, and on 2026-03-16, with 1 January already past,
        // the age is 2026 - 1980 = 46.
        w.computeAges();
        QCOMPARE(field(m_t->db(), "1001", "EMPBIR"), QStringLiteral("1980-01-01"));
        QCOMPARE(field(m_t->db(), "1001", "EMPAGE"), QStringLiteral("46"));
        QCOMPARE(m_messages.last(), QStringLiteral("OK"));
    }

    void extraActionsNeedTheChangeRight()
    {
        QString rights = access::allRights();
        // Going by the offsets used in these tests, each group has ten flags: group 11 starts at
        // (11 - 1) * 10 = 100 and group 9 at 80.
        rights.replace(100, 10, QStringLiteral("1100000100")); // group 11: window, add, print
        if (!open(QStringLiteral("sqlite"), rights))
            QSKIP("no database here");
        TFormEmployee w;
        // The second argument names the failing action in the test output.
        for (const char* off : {"LeaveBtn", "UnleaveBtn", "AgeBtn", "actBatchModify", "DelBtn", "UpdateBtn"})
            QVERIFY2(!w.action(QString::fromLatin1(off))->isEnabled(), off);
        QVERIFY(w.action(QStringLiteral("AddBtn"))->isEnabled());
        QVERIFY(w.selectWorkNumber(QStringLiteral("1005")));
        m_answers << true;
        // The right is checked inside the method too, not only when the button is enabled.
        w.leaveEmployee(); // refused without the right, even when called
        QCOMPARE(field(m_t->db(), "1005", "EMPLEA"), QString());
    }

    void batchChangeOfACheckedDepartment_data() { test::addBackendRows(); }
    void batchChangeOfACheckedDepartment()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        TFEmplBatchModify b;
        const auto& tree = b.tree()->tree();
        // Only 0101 is checked, so 1003 (in 01) and 1005 (in 02) are outside the change.
        b.tree()->personModel()->setChecked(tree.findDepartment(QStringLiteral("0101")), true);
        // With no shift chosen, apply returns -1 and writes nothing.
        QCOMPARE(b.apply(personnel::BatchField::Shift), qint64(-1)); // nothing chosen: nothing done
        b.shiftBox()->setCurrentIndex(b.shiftBox()->findData(QStringLiteral("002")));
        // 1004 is in 0101 but left before March, so it is not in the period and stays on "001".
        QCOMPARE(b.apply(personnel::BatchField::Shift), qint64(2)); // 1001 and 1002 (left in March)
        QCOMPARE(field(m_t->db(), "1001", "EMPCLA"), QStringLiteral("002"));
        QCOMPARE(field(m_t->db(), "1002", "EMPCLA"), QStringLiteral("002"));
        QCOMPARE(field(m_t->db(), "1004", "EMPCLA"), QStringLiteral("001")); // left before March
        QCOMPARE(field(m_t->db(), "1003", "EMPCLA"), QStringLiteral("001"));
        QCOMPARE(field(m_t->db(), "1005", "EMPCLA"), QStringLiteral("001"));
        b.entryDateBox()->setDate(QDate(2026, 3, 2));
        // The same two employees of the checked department get the new entry date.
        QCOMPARE(b.apply(personnel::BatchField::EntryDate), qint64(2));
        QCOMPARE(field(m_t->db(), "1001", "EMPENT"), QStringLiteral("2026-03-02"));
    }

    void codeListsKeysAndCaseVariants_data() { test::addBackendRows(); }
    void codeListsKeysAndCaseVariants()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        {
            // The window is scoped so that it is gone before the tables are read back.
            TFormTable w;
            QCOMPARE(w.pages()->count(), 5);
            w.pages()->setCurrentIndex(1); // 学历: the delivered 01..08
            w.addRow();
            // The next key is the highest key plus one, kept at two digits: 08 gives 09, and an
            // empty list gives 01.
            QCOMPARE(w.keyEdit()->text(), QStringLiteral("09"));
            w.nameEdit()->setText(QStringLiteral("本科"));
            // The name is refused because it is already in this list.
            QVERIFY(!w.saveRow());
            QCOMPARE(m_messages.last(), QStringLiteral("名称已存在"));
            w.nameEdit()->setText(QStringLiteral("MBA"));
            QVERIFY(w.saveRow());
            w.pages()->setCurrentIndex(0); // 职位: empty
            w.addRow();
            QCOMPARE(w.keyEdit()->text(), QStringLiteral("01"));
            // Names are checked only inside their own list, so this one is accepted.
            w.nameEdit()->setText(QStringLiteral("mba")); // the same name in another list
            QVERIFY(w.saveRow());
            w.listGrid(0)->setCurrentCell(0, 0);
            w.modifyRow();
            // The row being edited is not compared with itself, so changing only the letter case
            // is accepted.
            w.nameEdit()->setText(QStringLiteral("MBA")); // its own name in another case
            QVERIFY(w.saveRow());
            w.closeWindow(); // closing writes the lists
        }
        // Returns "key=name" for each row of one list, in key order.
        auto rows = [&](const char* list) {
            QStringList out;
            auto st = m_t->db().query(
                m_t->db().dialect().translate("SELECT [KEY],DATA FROM [Table] WHERE [TABLE]=? ORDER BY [KEY]"),
                {data::text(list)});
            while (st->next())
                out << QString::fromStdString(st->text(0) + "=" + st->text(1));
            return out;
        };
        QCOMPARE(rows("JOB"), QStringList({"01=MBA"}));
        QCOMPARE(rows("EDUC").last(), QStringLiteral("09=MBA"));
    }
};

} // namespace

// Creates the application and runs every private slot of the test object.
QTEST_MAIN(TestEmployeeWindow)
#include "test_employeewindow.moc"
