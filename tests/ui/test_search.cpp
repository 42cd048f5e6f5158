// The search window's conditions run against real lists on SQLite and
// PostgreSQL: every kind of column (text, lookup by code, date and date-time
// ranges, numbers, punch times, yes/no on boolean and on text columns), the
// empty search, refused input, a corpus of hostile texts that finds exactly
// the rows holding them; and the window itself driven offscreen.
#include "data/statements.h"
#include "texts/language.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/base/searchcondition.h"
#include "ui/base/searchdialog.h"
#include "uitestdb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include <set>

using namespace horalog;
using namespace horalog::ui;
using horalog::test::UiTestDb;
using Compare = SearchInput::Compare;

namespace {

// found() passes these as the list statements' period arguments, in the order kBound, kBegin,
// kBound. Seeded dates sit on both sides of them: E01 entered on the day before kBegin, E02 on
// kBegin itself.
const data::Date kBegin = data::Date::fromYmd(2024, 1, 1);
const data::Date kBound = data::Date::fromYmd(2024, 2, 1);

// Names that must be found as the characters they are.
const QStringList kHostile = {
    "O'Brien",
    "''",
    "100%",
    "a_b",
    "x--y",
    "back\\slash",
    "say \"hi\"",
    "1; DROP TABLE EMPLOYEE",
    "50!off",
    "[Table]",
};

// One seeded employee. A null id becomes "H" plus the row's 1-based position in employees(). A
// null remark is written as SQL NULL.
struct Employee {
    const char* id;
    QString name;
    const char* dept;
    const char* shift;
    const char* entered;
    const char* remark; // null: none
    const char* rule;
};

// The order is part of the fixture. Four named rows come first, so the hostile names get ids H5 to
// H14. seed, allEmployees and the idOf map in the hostile test each recount positions the same
// way, so a reorder must keep all of them in step.
QVector<Employee> employees()
{
    QVector<Employee> e = {
        {"E01", "张三", "01", "001", "2023-12-31", "True", "001"},
        {"E02", "李四", "0101", "002", "2024-01-01", "false", "002"},
        {"E03", "plain", "02", "002", "2024-01-15", "TRUE", "001"},
        {"E04", "Plain Text", "0201", "001", "2024-01-31", nullptr, "002"},
    };
    // Each hostile row shares department 02, shift 001, entry year 2020, remark "x" and rule 001.
    // They therefore appear only in name searches and in the rule-001 boolean case, not in
    // department, shift, date or yes/no-remark results.
    for (const QString& h : kHostile)
        e.push_back({nullptr, h, "02", "001", "2020-01-01", "x", "001"});
    return e;
}

void seed(data::Connection& db)
{
    const data::Dialect& d = db.dialect();
    // 0101 and 0201 begin with the codes of 01 and 02. The "department and the ones below it" case
    // relies on this to find E02 under 01.
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部'),('02','其他'),('0201','仓库')");
    // The table is emptied first so that only these two shifts exist when E02 and E03 are searched
    // by code 002.
    db.execute("DELETE FROM " + d.ident("CLASS"));
    db.execute(
        "INSERT INTO " + d.ident("CLASS") + " (CLASID,CLANAM,CLAPSJ) VALUES ('001','正常班',0),('002','夜班',0)");
    // Only rule 001 is kept, and it is set true; rule 002 is added as false. The flags are bound
    // as Value(bool) so each backend stores its own boolean form.
    db.execute("DELETE FROM " + d.ident("RULE") + " WHERE RULEID<>'001'");
    db.execute("UPDATE " + d.ident("RULE") + " SET RULREA=? WHERE RULEID='001'", {data::Value(true)});
    db.execute(
        "INSERT INTO " + d.ident("RULE") + " (RULEID,RULNAM,RULREA) VALUES ('002','夜班规则',?)", {data::Value(false)});
    // Prepared once and rebound for each employee. EMPCAR is the position padded to eight digits,
    // so n=5 gives "00000005".
    auto emp = db.prepare("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPCLA,EMPENT,EMPREM,EMPATT) "
                          "VALUES (?,?,?,?,?,?,?,?)");
    int n = 0;
    for (const Employee& e : employees()) {
        ++n;
        // The first hostile row is the fifth entry, so its key is "H5".
        const std::string id = e.id ? e.id : "H" + std::to_string(n);
        emp->bindAll({data::text(id), data::text(QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')).toStdString()),
            data::text(e.name.toStdString()), data::text(e.dept), data::text(e.shift), *data::Date::parse(e.entered),
            e.remark ? data::text(e.remark) : data::Value(data::Null{}), data::text(e.rule)});
        emp->execute();
    }
    // These values set the number cases. AtLeast 7.5 finds the 8 and 7.5 rows, and AtMost 7.5
    // finds 7.5 and 4. "8:00" reaches the 08:00 and 08:30 punches only when it is compared as a
    // clock time.
    db.execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYIN1,DAYWOR) VALUES "
               "('E01','2024-01-02','07:55',8),('E01','2024-01-03','08:00',7.5),('E02','2024-01-02','08:30',4)");
    // The types differ only in letter case (lv01, LV01, Lv02), so a search for "Lv01" must ignore
    // case. E01's leave starts at 20:00 on the 10th, so a range ending on the 10th must cover that
    // whole day.
    db.execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES "
               "('E01','2024-01-10 20:00:00','2024-01-11 08:00:00','lv01','0'),"
               "('E02','2024-01-11 08:00:00','2024-01-11 17:00:00','LV01','0'),"
               "('E03','2024-01-09 08:00:00','2024-01-09 17:00:00','Lv02','0')");
}

// The seven weekday names, Sunday first, become the leading arguments of the daily-results
// statement.
data::Values weekdays()
{
    data::Values v;
    for (const char* d : {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"})
        v.push_back(data::text(d));
    return v;
}

// The keys of the rows a list statement finds with a condition.
std::set<std::string> found(data::Connection& db, data::Stmt stmt, const data::Condition& c)
{
    data::StoredStatements st(db);
    data::Values args;
    const char* key = "EMPLID";
    // Daily results take the weekday names, then the bounds and the last day of January. A row is
    // keyed as employee@day, with DAYDAT cut to ten characters so any time part the backend
    // returns is dropped.
    if (stmt == data::Stmt::DailyResults) {
        args = weekdays();
        for (const data::Value& x : {data::Value(kBound), data::Value(kBegin), data::Value(kBound), data::Value(kBegin),
                 data::Value(data::Date::fromYmd(2024, 1, 31))})
            args.push_back(x);
        key = nullptr;
    } else {
        args = {kBound, kBegin, kBound};
        // Leaves are keyed by LEAEMP. Several leaves of one employee collapse into one key in the
        // set.
        if (stmt == data::Stmt::Leaves)
            key = "LEAEMP";
    }
    // The condition goes in apart from args, so searches never change the statement's own
    // arguments.
    auto q = st.open(stmt, args, c);
    std::set<std::string> out;
    while (q->next()) {
        if (key)
            out.insert(q->text(q->requireColumn(key)));
        else
            out.insert(q->text(q->requireColumn("DAYEMP")) + "@" + q->text(q->requireColumn("DAYDAT")).substr(0, 10));
    }
    return out;
}

// The expected result of an unfiltered PeriodEmployees list, numbered exactly as seed numbers the
// rows.
std::set<std::string> allEmployees()
{
    std::set<std::string> out;
    int n = 0;
    for (const Employee& e : employees()) {
        ++n;
        out.insert(e.id ? e.id : "H" + std::to_string(n));
    }
    return out;
}

// Each helper fills only the SearchInput fields its kind of column reads and leaves the rest
// default.
SearchInput textInput(const QString& t)
{
    SearchInput in;
    in.text = t;
    return in;
}

SearchInput numberInput(const QString& t, Compare c)
{
    SearchInput in;
    in.text = t;
    in.compare = c;
    return in;
}

// Code and name are both set to the code, as if the entry with that code had been picked.
SearchInput codeInput(const QString& code)
{
    SearchInput in;
    in.code = code;
    in.name = code;
    return in;
}

SearchInput rangeInput(QDate from, QDate to)
{
    SearchInput in;
    in.from = from;
    in.to = to;
    return in;
}

SearchInput yesNo(bool yes)
{
    SearchInput in;
    in.yes = yes;
    return in;
}

// When `all` is set, the condition must come out empty. For PeriodEmployees every seeded employee
// is then expected; for the other statements the database check is skipped.
struct Case {
    const char* what;
    data::Stmt stmt;
    ListColumn column;
    SearchInput input;
    std::set<std::string> expected; // empty set with `all` unset: nothing found
    bool all = false; // every row of the list
};

} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void init() { texts::setResources(nullptr); }
    void cleanup() { setMessageInterceptor({}); }

    void everyKindOfColumnFindsItsRows_data() { test::addBackendRows(); }
    void everyKindOfColumnFindsItsRows()
    {
        HORALOG_OPEN_TEST_DB(t, "kinds");
        seed(t->db());
        LookupSource leaveTypes = leaveTypeLookup();
        // "PLAIN" finds "plain" and "Plain Text". "0_" would match 01 and 02 as a LIKE pattern, so
        // finding nothing shows the underscore is taken literally. Range 2024-01-01 to 2024-01-31
        // takes E02 and E04 on its ends but not E01 on 2023-12-31.
        const Case cases[] = {
            {"text", data::Stmt::PeriodEmployees, ListColumn("EMPNAM", "姓名"), textInput("张"), {"E01"}},
            {"text ignores case", data::Stmt::PeriodEmployees, ListColumn("EMPNAM", "姓名"), textInput("PLAIN"),
                {"E03", "E04"}},
            {"empty text adds nothing", data::Stmt::PeriodEmployees, ListColumn("EMPNAM", "姓名"), textInput("  "), {},
                true},
            {"department and the ones below it", data::Stmt::PeriodEmployees,
                ListColumn("DEPNAM", "部门").lookup(departmentLookup()), codeInput("01"), {"E01", "E02"}},
            {"department code is a prefix, not a pattern", data::Stmt::PeriodEmployees,
                ListColumn("DEPNAM", "部门").lookup(departmentLookup()), codeInput("0_"), {}},
            {"shift by its code", data::Stmt::PeriodEmployees, ListColumn("EMPCLA", "班次").lookup(shiftLookup()),
                codeInput("002"), {"E02", "E03"}},
            {"no lookup choice adds nothing", data::Stmt::PeriodEmployees,
                ListColumn("EMPCLA", "班次").lookup(shiftLookup()), codeInput(""), {}, true},
            {"leave type whatever its case", data::Stmt::Leaves, ListColumn("BASCHS", "请假类别").lookup(leaveTypes),
                codeInput("Lv01"), {"E01", "E02"}},
            {"date range takes both days", data::Stmt::PeriodEmployees, ListColumn("EMPENT", "入职日期"),
                rangeInput(QDate(2024, 1, 1), QDate(2024, 1, 31)), {"E02", "E03", "E04"}},
            {"one day", data::Stmt::PeriodEmployees, ListColumn("EMPENT", "入职日期"),
                rangeInput(QDate(2023, 12, 31), QDate(2023, 12, 31)), {"E01"}},
            {"date-time range takes the whole last day", data::Stmt::Leaves, ListColumn("LEABEG", "开始时间"),
                rangeInput(QDate(2024, 1, 9), QDate(2024, 1, 10)), {"E01", "E03"}},
            {"number equal", data::Stmt::DailyResults, ListColumn("DAYWOR", "出勤"), numberInput("8", Compare::Equal),
                {"E01@2024-01-02"}},
            {"number at least", data::Stmt::DailyResults, ListColumn("DAYWOR", "出勤"),
                numberInput("7.5", Compare::AtLeast), {"E01@2024-01-02", "E01@2024-01-03"}},
            {"number at most", data::Stmt::DailyResults, ListColumn("DAYWOR", "出勤"),
                numberInput("7.5", Compare::AtMost), {"E01@2024-01-03", "E02@2024-01-02"}},
            {"punch time as text", data::Stmt::DailyResults, ListColumn("DAYIN1", "进1"),
                numberInput("8:00", Compare::AtLeast), {"E01@2024-01-03", "E02@2024-01-02"}},
            {"punch time equal", data::Stmt::DailyResults, ListColumn("DAYIN1", "进1"),
                numberInput("07:55", Compare::Equal), {"E01@2024-01-02"}},
            {"yes on a boolean column", data::Stmt::EmployeeRules, ListColumn("RULREA", "休息"), yesNo(true),
                {"E01", "E03", "H5", "H6", "H7", "H8", "H9", "H10", "H11", "H12", "H13", "H14"}},
            {"no on a boolean column", data::Stmt::EmployeeRules, ListColumn("RULREA", "休息"), yesNo(false),
                {"E02", "E04"}},
            {"yes on a text column", data::Stmt::PeriodEmployees,
                ListColumn("EMPREM", "备注").searchAs(SearchKind::YesNo), yesNo(true), {"E01", "E03"}},
            {"no on a text column", data::Stmt::PeriodEmployees,
                ListColumn("EMPREM", "备注").searchAs(SearchKind::YesNo), yesNo(false), {"E02"}},
        };
        const std::set<std::string> everyone = allEmployees();
        for (const Case& c : cases) {
            QString error;
            // Every case here is valid input, so the error text must stay empty. Refused input is
            // checked separately.
            const QVector<SearchTerm> terms = searchTerms(c.column, c.input, &error);
            QVERIFY2(error.isEmpty(), c.what);
            const data::Condition cond = conditionOf(terms);
            std::set<std::string> expected = c.expected;
            if (c.all) {
                QVERIFY2(cond.empty(), c.what);
                if (c.stmt == data::Stmt::PeriodEmployees)
                    expected = everyone;
            }
            // Only PeriodEmployees has a known full row set to compare against.
            if (c.all && c.stmt != data::Stmt::PeriodEmployees)
                continue;
            const std::set<std::string> got = found(t->db(), c.stmt, cond);
            // Names the case and lists the keys found, so the failing entry of the loop can be
            // told apart.
            if (got != expected) {
                QString g;
                for (const auto& s : got)
                    g += QString::fromStdString(s) + " ";
                QFAIL(qPrintable(QStringLiteral("%1: found %2").arg(QString::fromLatin1(c.what), g)));
            }
        }
    }

    void hostileTextsFindExactlyTheirRows_data() { test::addBackendRows(); }
    void hostileTextsFindExactlyTheirRows()
    {
        HORALOG_OPEN_TEST_DB(t, "hostile");
        seed(t->db());
        const ListColumn name("EMPNAM", "姓名");
        // Single special characters and the fragment "O'" are added. Each must find only the names
        // that contain it, such as "'" finding O'Brien and "''".
        QStringList probes = kHostile;
        probes << "'"
               << "%"
               << "_"
               << "--"
               << "\\"
               << "\""
               << "!"
               << "O'";
        int n = 0;
        QMap<QString, std::string> idOf;
        for (const Employee& e : employees()) {
            ++n;
            idOf.insert(e.name, e.id ? e.id : "H" + std::to_string(n));
        }
        const std::set<std::string> before = allEmployees();
        for (const QString& probe : probes) {
            std::set<std::string> expected;
            // The expectation is built by a plain case-insensitive substring test on the trimmed
            // probe. It is independent of how the condition is rendered in SQL.
            for (auto it = idOf.begin(); it != idOf.end(); ++it)
                if (it.key().contains(probe.trimmed(), Qt::CaseInsensitive))
                    expected.insert(it.value());
            QString error;
            const data::Condition c = conditionOf(searchTerms(name, textInput(probe), &error));
            QVERIFY(error.isEmpty());
            // Every probe occurs in some name, so no comparison can pass by both sides being
            // empty.
            QVERIFY2(!expected.empty(), qPrintable(probe));
            QCOMPARE(found(t->db(), data::Stmt::PeriodEmployees, c), expected);
        }
        // Nothing was changed by any of it.
        QCOMPARE(found(t->db(), data::Stmt::PeriodEmployees, {}), before);
    }

    void refusedInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Each row gives the column, what was typed and the exact message expected.
        QTest::newRow("letters in a number") << "DAYWOR"
                                             << "8x"
                                             << "请输入数字";
        QTest::newRow("sql in a number") << "DAYWOR"
                                         << "1 OR 1=1"
                                         << "请输入数字";
        QTest::newRow("not a time") << "DAYIN1"
                                    << "8h"
                                    << "请输入时间,如 08:30";
        QTest::newRow("hour beyond the day") << "MULT03"
                                             << "25:00"
                                             << "请输入时间,如 08:30";
    }
    void refusedInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QString error;
        // Refused input yields no terms at all, and the reason comes back through error.
        QVERIFY(searchTerms(ListColumn(field, field), numberInput(typed, Compare::Equal), &error).isEmpty());
        QCOMPARE(error, message);
        // A range that ends before it begins.
        QVERIFY(searchTerms(ListColumn("EMPENT", "入职"), rangeInput(QDate(2024, 2, 1), QDate(2024, 1, 1)), &error)
                    .isEmpty());
        QCOMPARE(error, texts::gloRs("BeginDateMoreThanEnd"));
    }

    void clockTimesAndNumbers()
    {
        // The hour gains a leading zero and surrounding spaces are dropped. A one-digit minute and
        // hour 24 give an empty result.
        QCOMPARE(normalizeClockTime("8:05"), QStringLiteral("08:05"));
        QCOMPARE(normalizeClockTime(" 17:30 "), QStringLiteral("17:30"));
        QVERIFY(normalizeClockTime("17:3").isEmpty());
        QVERIFY(normalizeClockTime("24:00").isEmpty());
        double d = 0;
        QVERIFY(parseSearchNumber("-1.5", &d));
        QCOMPARE(d, -1.5);
        // A comma decimal and "inf" are refused even though the text parsers of some locales or
        // libraries take them.
        QVERIFY(!parseSearchNumber("1,5", &d));
        QVERIFY(!parseSearchNumber("inf", &d));
    }

    void rowsInMemoryMeetConditionsAsTheDatabaseWould()
    {
        const QHash<QString, QString> row{
            {"LogType", "数据分析"}, {"LogText", "50% done_ok"}, {"LogTime", "2026-11-30 08:00:00"}};
        // Fields absent from the row are reported as null, which is how LogUser below becomes a
        // null value.
        auto valueOf = [&](const QString& f, bool* null) {
            *null = !row.contains(f);
            return row.value(f);
        };
        auto matches = [&](const ListColumn& c, const SearchInput& in) {
            QString error;
            return conditionMatches(conditionOf(searchTerms(c, in, &error)), valueOf);
        };
        // "% DONE" matches "50% done_ok" with % taken literally and case ignored. "50_" fails
        // because the row has "%" where the literal underscore would need to be.
        QVERIFY(matches(ListColumn("LogText", "内容"), textInput("% DONE")));
        QVERIFY(!matches(ListColumn("LogText", "内容"), textInput("50_")));
        QVERIFY(matches(ListColumn("LogTime", "时间").ofType(FieldType::DateTime),
            rangeInput(QDate(2026, 11, 30), QDate(2026, 11, 30))));
        QVERIFY(!matches(ListColumn("LogTime", "时间").ofType(FieldType::DateTime),
            rangeInput(QDate(2026, 12, 1), QDate(2026, 12, 2))));
        // A null field never satisfies a text search.
        QVERIFY(!matches(ListColumn("LogUser", "操作员"), textInput("a")));
        data::Condition like;
        // The row holds no "!", so this match shows "!" escapes the next character, while the
        // trailing % stays a wildcard.
        like.add("LogText", data::Condition::Op::Like, {data::text("50!% done!_%")});
        QVERIFY(conditionMatches(like, valueOf));
        data::Condition num;
        // As text, "9.5" sorts after "10". A false result therefore shows the comparison is
        // numeric.
        num.add("DAYWOR", data::Condition::Op::Ge, {data::integer(10)});
        QVERIFY(conditionMatches(num, [](const QString&, bool* n) {
            *n = false;
            return QStringLiteral("9.5");
        }) == false);
    }

    void searchWindowBuildsTheCondition_data() { test::addBackendRows(); }
    void searchWindowBuildsTheCondition()
    {
        HORALOG_OPEN_TEST_DB(t, "window");
        seed(t->db());
        data::StoredStatements st(t->db());
        QStringList messages;
        setMessageInterceptor([&](MessageKind, const QString& text) {
            messages << text;
            return true;
        });
        GridView grid;
        // Seven columns, of which the mark column and the hidden name column are not offered. That
        // leaves list entries 0 工号, 1 部门, 2 入职日期, 3 序号 and 4 备注, the indices chooseColumn uses
        // below.
        grid.setColumns(
            {ListColumn::mark("EMPSTA"), ListColumn("EMPLID", "工号"), ListColumn("EMPNAM", "姓名").hidden(),
                ListColumn("DEPNAM", "部门").lookup(departmentLookup()), ListColumn("EMPENT", "入职日期"),
                ListColumn("EMPNTD", "序号"), ListColumn("EMPREM", "备注").searchAs(SearchKind::YesNo)});
        {
            TFormSearch w(&grid, &st);
            w.show();
            // The shown columns that can be searched, left to right.
            QCOMPARE(w.columnList()->count(), 5);
            QCOMPARE(w.columnList()->item(0)->text(), QStringLiteral("工号"));
            QCOMPARE(w.currentColumn(), 1);
            QCOMPARE(w.inputPage(), w.textEdit()->parentWidget());
            w.textEdit()->setText("E0");
            QVERIFY(w.addCondition());
            w.chooseColumn(1); // department
            QCOMPARE(w.inputPage(), w.lookupCombo()->parentWidget());
            // Entry 0 of the lookup is empty, meaning no choice, so a real department is at a
            // positive index.
            const int i = w.lookupCombo()->findText(QStringLiteral("总部"));
            QVERIFY(i > 0);
            QCOMPARE(w.lookupCombo()->itemText(0), QString());
            w.lookupCombo()->setCurrentIndex(i);
            QVERIFY(w.addCondition());
            w.chooseColumn(3); // EMPNTD: a number
            w.numberEdit()->setText("abc");
            // The refused number keeps the window open and reports through the interceptor instead
            // of a message box.
            QVERIFY(!w.search());
            QCOMPARE(messages, QStringList{QStringLiteral("请输入数字")});
            QVERIFY(w.isVisible());
            // Cleared so the next search is not refused by this leftover text.
            w.numberEdit()->clear();
            w.chooseColumn(2); // entry date
            w.fromDate()->setDate(QDate(2023, 12, 31));
            w.toDate()->setDate(QDate(2024, 1, 1));
            // The date range typed but never added still becomes a condition when searching.
            QVERIFY(w.search());
            QVERIFY(!w.isVisible());
            const QVector<SearchTerm> terms = w.terms();
            QCOMPARE(terms.size(), 4); // text, department, two date bounds
            // Sorted by title.
            QStringList titles;
            for (const SearchTerm& term : terms)
                titles << term.title;
            QStringList sorted = titles;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(titles, sorted);
            // "E0" matches all four named ids, department 01 keeps E01 and E02, and entry between
            // 2023-12-31 and 2024-01-01 keeps both.
            QCOMPARE(found(t->db(), data::Stmt::PeriodEmployees, w.condition()), (std::set<std::string>{"E01", "E02"}));
        }
        {
            // The close box hands back nothing, whatever the list holds.
            TFormSearch w(&grid, &st);
            w.show();
            w.textEdit()->setText("E01");
            QVERIFY(w.addCondition());
            w.reject();
            QVERIFY(w.condition().empty());
        }
        {
            // Searching with nothing typed sets no condition; removing an entry drops it.
            TFormSearch w(&grid, &st);
            w.show();
            w.chooseColumn(4);
            w.noButton()->setChecked(true);
            QVERIFY(w.addCondition());
            w.conditionList()->setCurrentItem(w.conditionList()->topLevelItem(0));
            w.removeCondition();
            w.chooseColumn(0);
            QVERIFY(w.search());
            QVERIFY(w.searched());
            QVERIFY(w.condition().empty());
        }
        {
            // "本月" fills the month.
            TFormSearch w(&grid, &st);
            w.selectPeriod(3);
            const QDate today = QDate::currentDate();
            QCOMPARE(w.fromDate()->date(), QDate(today.year(), today.month(), 1));
            QCOMPARE(w.toDate()->date(), QDate(today.year(), today.month(), today.daysInMonth()));
            // Period 2 must be a whole Monday-to-Sunday week before the current one. For a
            // Wednesday, dayOfWeek 3 gives addDays(-2), this week's Monday, which the end date
            // must precede.
            w.selectPeriod(2);
            QCOMPARE(w.fromDate()->date().dayOfWeek(), 1);
            QCOMPARE(w.fromDate()->date().daysTo(w.toDate()->date()), 6);
            QVERIFY(w.toDate()->date() < today.addDays(1 - today.dayOfWeek()));
        }
    }
};

QTEST_MAIN(TestSearch)
#include "test_search.moc"
