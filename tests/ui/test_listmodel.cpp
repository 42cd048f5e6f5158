// The list model and the grid over it: lazy reading of a stored statement's
// rows on SQLite and PostgreSQL, sorting, ticks, sums, the export's visit of
// every row, lookups, titles, footer, frozen columns, the layout store; and
// the routines around lists (read errors, period range, navigator).
#include "data/dberror.h"
#include "data/statements.h"
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/gridheader.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "uitestdb.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

using namespace horalog;
using namespace horalog::ui;
using horalog::test::UiTestDb;

namespace {

// Exercises ListModel and GridView against memory sources, a source that fails partway and seeded
// databases. A ListModel reads rows in chunks of setChunkSize, either from a RowSource given to
// open() or from the statement that the openQuery() callback returns. fetchMore reads the next
// chunk, ticking all reads to the end, and a shown footer reads on in the background. visitRows
// walks every row without adding any to the model. GridView creates its model through setColumns
// and adds the two-level header, footer, frozen view and layout store on top of it.
const data::Date kBegin = data::Date::fromYmd(2024, 1, 1);
const data::Date kBound = data::Date::fromYmd(2024, 2, 1);

data::Values weekdays()
{
    data::Values v;
    for (const char* d : {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"})
        v.push_back(data::text(d));
    return v;
}

// Statement 47's arguments for January 2024.
data::Values dailyArgs()
{
    data::Values v = weekdays();
    for (const data::Value& x : {data::Value(kBound), data::Value(kBegin), data::Value(kBound), data::Value(kBegin),
             data::Value(data::Date::fromYmd(2024, 1, 31))})
        v.push_back(x);
    return v;
}

// `employees` employees with a daily result on each of `days` days of
// January 2024; DAYWOR is (row number % 9) / 2.
double seedDaily(data::Connection& db, int employees, int days)
{
    // Two departments are added; odd employees go to 0101 and even ones to 01.
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部')");
    auto emp = db.prepare("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES (?,?,?,?,?)");
    db.begin();
    for (int e = 0; e < employees; ++e) {
        // Ids run E0000, E0001, and so on; card numbers are e + 1 padded to 8 digits.
        emp->bindAll({data::text(QStringLiteral("E%1").arg(e, 4, 10, QLatin1Char('0')).toStdString()),
            data::text(QStringLiteral("%1").arg(e + 1, 8, 10, QLatin1Char('0')).toStdString()),
            data::text(QStringLiteral("员工%1").arg(e).toStdString()), data::text(e % 2 ? "0101" : "01"),
            data::Date::fromYmd(2020, 1, 1)});
        emp->execute();
    }
    auto day = db.prepare("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYWOR,DAYLAT) "
                          "VALUES (?,?,'202401','001','08:00','17:00',?,?)");
    // n counts rows across all employees, so the DAYWOR cycle does not restart per employee.
    double sum = 0;
    int n = 0;
    for (int e = 0; e < employees; ++e)
        for (int d = 1; d <= days; ++d, ++n) {
            // The value runs 0, 0.5 … 4.0 and repeats; halves are exact in binary, so the returned
            // sum compares with == against the model's sums.
            const double wor = (n % 9) / 2.0;
            sum += wor;
            day->bindAll({data::text(QStringLiteral("E%1").arg(e, 4, 10, QLatin1Char('0')).toStdString()),
                data::Date::fromYmd(2024, 1, static_cast<unsigned>(d)), wor, data::integer(n % 3)});
            day->execute();
        }
    db.commit();
    return sum;
}

// Titles of the form "upper|lower" build two-level headers, while DAYLEK has one level; DAYWOR is
// index 5, the column summed and visited below.
QVector<ListColumn> dailyColumns()
{
    return {
        ListColumn("DAYEMP", "员工资料|工号", 60),
        ListColumn("EMPNAM", "员工资料|姓名", 70),
        ListColumn("DAYDAT", "工作时间|日期", 80),
        ListColumn("DAYWEK", "工作时间|星期", 50),
        ListColumn("DAYIN1", "工作时间|进1", 50),
        ListColumn("DAYWOR", "统计结果|出勤", 60).format("0.00").sum(),
        ListColumn("DAYLAT", "统计结果|迟到", 60).sum(),
        ListColumn("DAYLEK", "漏卡次数", 60),
    };
}

// A source that fails after some rows, as a broken connection does.
class FailingSource : public RowSource {
public:
    explicit FailingSource(int rows)
        : m_rows(rows)
    {
    }
    void bindFields(const QStringList&) override { }
    bool next() override
    {
        // Once m_rows rows have been read, next() throws instead of returning false, and the error
        // carries 47, which the failure message reports.
        if (m_at >= m_rows)
            throw data::DbError("server closed the connection", "SELECT * FROM DAYREP", {}, 47);
        // Each row's only text is its 1-based row number.
        m_text = std::to_string(++m_at);
        return true;
    }
    bool isNull(int) const override { return false; }
    std::string_view text(int) const override { return m_text; }

private:
    int m_rows;
    int m_at = 0;
    std::string m_text;
};

// Counts the navigator's posts and cancels; either one ends editing, so a second
// ConfirmPendingEdit finds nothing pending.
struct Editor : RecordEditor {
    bool editing = true;
    int posts = 0, cancels = 0;
    bool isEditing() const override { return editing; }
    bool post() override
    {
        ++posts;
        editing = false;
        return true;
    }
    void cancel() override
    {
        ++cancels;
        editing = false;
    }
};

} // namespace

class TestListModel : public QObject {
    Q_OBJECT
private slots:
    void init() { texts::setResources(nullptr); }
    // Removes any interceptor a test installed.
    void cleanup() { setMessageInterceptor({}); }

    void memoryRowsTypedSortedAndTicked()
    {
        // Values come from text cells; DAYDAT, LEABEG and SECTIN read back as a date, a date-time
        // and a check state.
        ListModel m({ListColumn::mark("LEASTA"), ListColumn("LEAEMP", "工号"), ListColumn("DAYWOR", "出勤").sum(),
            ListColumn("DAYATI", "次数"), ListColumn("DAYDAT", "日期"), ListColumn("LEABEG", "开始时间"),
            ListColumn("SECTIN", "签到")});
        // The tester checks the model's signals and indexes on every change and fails the test on
        // any breach.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A chunk size of 2 on three rows leaves the third row for fetchMore.
        m.setChunkSize(2);
        const QStringList fields{"LEASTA", "LEAEMP", "DAYWOR", "DAYATI", "DAYDAT", "LEABEG", "SECTIN"};
        m.open(std::make_unique<MemorySource>(fields,
            QVector<QStringList>{{"1", "E2", "8", "2", "2024-01-02", "2024-01-02 08:30:00", "1"},
                {"1", "E1", "7.5", "1", "2024-01-01", "2024-01-01 00:00:00", "0"},
                {"0", "E3", QString(), "3", QString(), QString(), QString()}}));
        QCOMPARE(m.rowCount(), 2);
        QVERIFY(m.canFetchMore({}));
        // Every tick starts unticked, whatever the stored mark says.
        QVERIFY(!m.isMarked(0) && !m.isMarked(1));
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 3);
        QVERIFY(m.isComplete());
        // "8" becomes the number 8.0, and the date and date-time texts become QDate and QDateTime.
        QCOMPARE(m.value(0, 2).toDouble(), 8.0);
        QCOMPARE(m.value(0, 4).toDate(), QDate(2024, 1, 2));
        QCOMPARE(m.value(0, 5).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(8, 30)));
        // A date-time at midnight shows as the date alone, while 08:30 keeps its time.
        QCOMPARE(m.displayText(1, 5), QStringLiteral("2024-01-01"));
        QCOMPARE(m.displayText(0, 5), QStringLiteral("2024-01-02 08:30:00"));
        // SECTIN "1" is shown as a check state, not as text.
        QCOMPARE(m.index(0, 6).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // An empty number cell is an invalid QVariant, not zero, and adds nothing to the sum: 8 +
        // 7.5 = 15.5.
        QVERIFY(!m.value(2, 2).isValid());
        QCOMPARE(m.columnSum(2), 15.5);

        m.sort(2, Qt::AscendingOrder); // empty first
        // Ascending by DAYWOR gives E3 (empty), then E1 (7.5), then E2 (8).
        QCOMPARE(m.value(0, "LEAEMP").toString(), QStringLiteral("E3"));
        QCOMPARE(m.value(2, "LEAEMP").toString(), QStringLiteral("E2"));
        m.sort(1, Qt::DescendingOrder);
        // Descending by LEAEMP puts E3 first.
        QCOMPARE(m.value(0, "LEAEMP").toString(), QStringLiteral("E3"));
        m.sort(4, Qt::DescendingOrder);
        // Descending by date puts E2's 2 January first.
        QCOMPARE(m.value(0, "LEAEMP").toString(), QStringLiteral("E2"));

        // After that sort the rows are E2, E1, E3, so row 1 is E1.
        QVERIFY(m.setData(m.index(1, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(m.markedValues("LEAEMP"), QVariantList{QStringLiteral("E1")});
        // With one row marked, the toggle marks all three; the next toggle clears them all.
        m.toggleMarkAll();
        QCOMPARE(m.markedRows().size(), 3);
        m.toggleMarkAll();
        QCOMPARE(m.markedRows().size(), 0);
        // Only the mark column is user-checkable.
        QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(m.flags(m.index(0, 1)) & Qt::ItemIsUserCheckable));
    }

    void formats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // An empty format gives the shortest form, "#,##0.00" groups thousands, and "0" rounds 2.6
        // to 3.
        QTest::newRow("plain") << 8.0 << QString() << "8";
        QTest::newRow("fraction") << 7.25 << QString() << "7.25";
        QTest::newRow("two decimals") << 7.0 << "0.00"
                                      << "7.00";
        QTest::newRow("grouping") << 1234567.891 << "#,##0.00"
                                  << "1,234,567.89";
        QTest::newRow("negative grouping") << -1234.5 << "#,##0.0"
                                           << "-1,234.5";
        QTest::newRow("whole") << 2.6 << "0"
                               << "3";
    }
    void formats()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(formatNumber(value, format, false), shown);
    }

    void storedStatementIsReadLazily_data() { test::addBackendRows(); }
    void storedStatementIsReadLazily()
    {
        HORALOG_OPEN_TEST_DB(t, "lazy");
        const double total = seedDaily(t->db(), 40, 25); // 1000 rows
        data::StoredStatements st(t->db());
        GridView grid;
        QVector<ListColumn> columns = dailyColumns();
        // The mark column goes last, which keeps DAYWOR at index 5.
        columns << ListColumn::mark("DAYSTA");
        ListModel* m = grid.setColumns(columns);
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Opening reads 100 of the 1000 rows.
        m->setChunkSize(100);
        m->openQuery([&] { return st.open(data::Stmt::DailyResults, dailyArgs()); });
        QCOMPARE(m->rowCount(), 100);
        QVERIFY(!m->isComplete());
        QCOMPARE(m->value(0, "DAYEMP").toString(), QStringLiteral("E0000"));
        QCOMPARE(m->value(0, "DAYDAT").toDate(), QDate(2024, 1, 1));
        // 1 January 2024 is a Monday, shown as 星期一.
        QCOMPARE(m->value(0, "DAYWEK").toString(), QStringLiteral("星期一"));
        // Two-level titles from the declared columns.
        QVERIFY(grid.gridHeader()->isTwoLevel());

        // The export's visit reads every row without keeping the unread ones.
        int visited = 0;
        double visitedSum = 0;
        QVERIFY(m->visitRows([&](const std::vector<CellValue>& cells, bool) {
            ++visited;
            // cells[5] is DAYWOR, read as a number.
            visitedSum += cells[5].number;
            return true;
        }));
        QCOMPARE(visited, 1000);
        QCOMPARE(visitedSum, total);
        // The visit leaves the model at its 100 held rows.
        QCOMPARE(m->rowCount(), 100);
        // Scrolling on reads the query again and goes on after the rows held.
        m->fetchMore({});
        QCOMPARE(m->rowCount(), 200);
        // Each employee has 25 days, so rows 100 to 124 belong to the fifth employee, E0004,
        // starting on 1 January.
        QCOMPARE(m->value(100, "DAYEMP").toString(), QStringLiteral("E0004"));
        QCOMPARE(m->value(100, "DAYDAT").toDate(), QDate(2024, 1, 1));

        // Ticks reach the rows not read yet.
        m->toggleMarkAll();
        // Marking all 1000 rows reads the remaining ones, so the list is complete.
        QCOMPARE(m->markedRows().size(), 1000);
        QVERIFY(m->isComplete());
        // columnSum over all rows equals seedDaily's exact total.
        QCOMPARE(m->columnSum(5), total);

        // Sorting covers every row.
        m->sort(5, Qt::DescendingOrder);
        // DAYWOR runs from 0 to 4.0, so the largest is first and the smallest is at row 999.
        QCOMPARE(m->value(0, "DAYWOR").toDouble(), 4.0);
        QCOMPARE(m->value(999, "DAYWOR").toDouble(), 0.0);
    }

    void openingAListWritesNothing_data() { test::addBackendRows(); }
    void openingAListWritesNothing()
    {
        HORALOG_OPEN_TEST_DB(t, "ticks");
        seedDaily(t->db(), 2, 1);
        // The stored LEASTA values are "1" and "0"; ticks must neither follow nor change them.
        t->db().execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES "
                        "('E0000','2024-01-03 08:00:00','2024-01-03 12:00:00','lv01','1'),"
                        "('E0001','2024-01-04 08:00:00','2024-01-04 12:00:00','LV02','0')");
        data::StoredStatements st(t->db());
        ListModel m({ListColumn::mark("LEASTA"), ListColumn("LEAEMP", "工号"), ListColumn("BASCHS", "请假类别")});
        m.openQuery([&] { return st.open(data::Stmt::Leaves, {kBound, kBegin, kBound}); });
        QCOMPARE(m.rowCount(), 2);
        // Ticks start clear even though E0000's stored LEASTA is "1".
        QVERIFY(!m.isMarked(0) && !m.isMarked(1));
        m.toggleMarkAll();
        QCOMPARE(m.markedValues("LEAEMP"), (QVariantList{QStringLiteral("E0000"), QStringLiteral("E0001")}));
        // Reading the table back shows that ticking every row wrote nothing.
        auto q = t->db().query("SELECT LEASTA FROM LEAVE ORDER BY LEAEMP");
        QStringList stored;
        while (q->next())
            stored << QString::fromStdString(q->text(0));
        QCOMPARE(stored, (QStringList{"1", "0"}));
    }

    void lookupColumnsShowNamesAndKeepCodes_data() { test::addBackendRows(); }
    void lookupColumnsShowNamesAndKeepCodes()
    {
        HORALOG_OPEN_TEST_DB(t, "lookup");
        seedDaily(t->db(), 2, 1);
        // ident() quotes the CLASS table name for the backend in use; emptying it first leaves
        // exactly the two shifts below.
        t->db().execute("DELETE FROM " + t->db().dialect().ident("CLASS"));
        t->db().execute("INSERT INTO " + t->db().dialect().ident("CLASS")
            + " (CLASID,CLANAM,CLAPSJ) VALUES ('001','正常班',0),('002','夜班',0)");
        t->db().execute("UPDATE EMPLOYEE SET EMPCLA='002' WHERE EMPLID='E0001'");
        t->db().execute("UPDATE EMPLOYEE SET EMPCLA='001' WHERE EMPLID='E0000'");
        data::StoredStatements st(t->db());
        LookupSource shifts = shiftLookup();
        // With showName set, the cell shows the looked-up name while value() keeps the code.
        shifts.showName = true;
        ListModel m({ListColumn("EMPLID", "工号"), ListColumn("EMPCLA", "班次").lookup(shifts)});
        // The shift names are loaded through the same stored statements before the rows are
        // opened.
        m.loadLookupNames(st);
        m.openQuery([&] { return st.open(data::Stmt::PeriodEmployees, {kBound, kBegin, kBound}); });
        QCOMPARE(m.rowCount(), 2);
        // Row 1 is E0001 with code 002, shown as 夜班.
        QCOMPARE(m.index(1, 1).data().toString(), QStringLiteral("夜班"));
        QCOMPARE(m.value(1, 1).toString(), QStringLiteral("002"));
    }

    void aFailedReadKeepsTheRowsAndSaysWhy()
    {
        texts::setResources(nullptr);
        ListModel m({ListColumn("DAYEMP", "工号")});
        // A chunk of 5 on a source that throws on its 8th next(): the first chunk reads 5 rows,
        // and the second reads rows 6 and 7 and then meets the error.
        m.setChunkSize(5);
        QSignalSpy failed(&m, &ListModel::loadFailed);
        m.open(std::make_unique<FailingSource>(7));
        QCOMPARE(m.rowCount(), 5);
        m.fetchMore({});
        // The rows read before the error stay, and the list counts as complete, so no later fetch
        // retries it.
        QCOMPARE(m.rowCount(), 7);
        QVERIFY(m.isComplete());
        // loadFailed fires once, with the message as its first argument.
        QCOMPARE(failed.count(), 1);
        const QString msg = failed.at(0).at(0).toString();
        // The message starts with the failed SQL, adds 数据库读写错误, a select on [sql] for number 47,
        // and the server's own text.
        QVERIFY(msg.startsWith(QStringLiteral("SELECT * FROM DAYREP--数据库读写错误--")));
        QVERIFY(msg.contains(QStringLiteral("select sqlsen from [sql] where SQLNUM=47")));
        QVERIFY(msg.contains(QStringLiteral("server closed the connection")));
    }

    void titleClicksSortAndTick()
    {
        GridView grid;
        ListModel* m
            = grid.setColumns({ListColumn::mark("ONEFLG"), ListColumn("ONEEMP", "工号"), ListColumn("ONETIM", "时间")});
        m->open(std::make_unique<MemorySource>(
            QStringList{"ONEEMP", "ONETIM"}, QVector<QStringList>{{"E2", "08:00"}, {"E1", "17:00"}, {"E3", "12:00"}}));
        // A first click on a title sorts ascending and sets the indicator; a second click on the
        // same title reverses the order.
        grid.clickTitle(1);
        QCOMPARE(m->value(0, 1).toString(), QStringLiteral("E1"));
        QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        grid.clickTitle(1);
        QCOMPARE(m->value(0, 1).toString(), QStringLiteral("E3"));
        QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Clicking another title starts ascending again, so 08:00 comes first.
        grid.clickTitle(2);
        QCOMPARE(m->value(0, 2).toString(), QStringLiteral("08:00"));
        // The tick column's title marks all, then unmarks all; the sort stays.
        grid.clickTitle(0);
        QCOMPARE(m->markedRows().size(), 3);
        QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 2);
        grid.clickTitle(0);
        QCOMPARE(m->markedRows().size(), 0);
        // Reopening starts with marking again and no sort.
        grid.clickTitle(0);
        m->open(std::make_unique<MemorySource>(QStringList{"ONEEMP"}, QVector<QStringList>{{"E9"}}));
        QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), -1);
        // The model forgot the earlier mark-all, so this click marks instead of clearing.
        grid.clickTitle(0);
        QVERIFY(m->isMarked(0));
        // The tick column keeps its title when texts are applied by field name.
        QVERIFY(!m->setHeaderData(0, Qt::Horizontal, QStringLiteral("操作员")));
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("选"));
        // Without sort marks a click sorts nothing.
        grid.setSortMarks(false);
        m->open(std::make_unique<MemorySource>(QStringList{"ONEEMP"}, QVector<QStringList>{{"E9"}, {"E1"}}));
        // With sort marks off, the click leaves E9 ahead of E1 in source order.
        grid.clickTitle(1);
        QCOMPARE(m->value(0, 1).toString(), QStringLiteral("E9"));
    }

    void twoLevelTitlesShareTheirUpperCell()
    {
        GridView grid;
        grid.setColumns(dailyColumns());
        GridHeader* h = grid.gridHeader();
        QVERIFY(h->isTwoLevel());
        int first = 0, last = 0;
        // upperSpan returns the first and last logical columns under one upper title: 员工资料 covers
        // 0 to 1, 统计结果 covers 5 to 6.
        h->upperSpan(0, &first, &last);
        QCOMPARE(first, 0);
        QCOMPARE(last, 1);
        h->upperSpan(5, &first, &last);
        QCOMPARE(first, 5);
        QCOMPARE(last, 6);
        h->upperSpan(7, &first, &last); // "漏卡次数" fills both levels alone
        QCOMPARE(first, 7);
        QCOMPARE(last, 7);
        // A hidden column inside a span does not break it.
        grid.setColumnHidden(3, true);
        // With 星期 (3) hidden, 工作时间 still spans 2 to 4.
        h->upperSpan(2, &first, &last);
        QCOMPARE(last, 4);
        // A language text names the lower part only.
        grid.model()->setHeaderData(5, Qt::Horizontal, QStringLiteral("Work"));
        QCOMPARE(grid.model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("统计结果|Work"));
        GridView plain;
        plain.setColumns({ListColumn("EMPLID", "工号")});
        QVERIFY(!plain.gridHeader()->isTwoLevel());
        // Two levels make the header taller than a one-level header.
        QVERIFY(h->sizeHint().height() > plain.gridHeader()->sizeHint().height());
    }

    void footerShowsTheSumsOfEveryRow()
    {
        GridView grid;
        grid.resize(600, 300);
        ListModel* m = grid.setColumns({ListColumn("DAYEMP", "工号"), ListColumn("DAYWOR", "出勤").format("0.00").sum(),
            ListColumn("DAYATI", "次数").sum()});
        // A chunk size of 2 leaves the third row unread, so the sums must wait for it.
        m->setChunkSize(2);
        m->open(std::make_unique<MemorySource>(QStringList{"DAYEMP", "DAYWOR", "DAYATI"},
            QVector<QStringList>{{"E1", "8", "1"}, {"E2", "7.5", "2"}, {"E3", "0.25", "3"}}));
        grid.show();
        QVERIFY(grid.footerShown());
        QVERIFY(grid.footerWidget()->isVisible());
        // The sum cells show "…" until every row is read, and column 0 shows the total label.
        QCOMPARE(grid.footerText(1), QStringLiteral("…"));
        QCOMPARE(grid.footerText(0), texts::gloRs("FooterTotal"));
        QTRY_VERIFY(m->isComplete()); // read on in the background
        // The sums are 8 + 7.5 + 0.25 = 15.75 under the 0.00 format, and 1 + 2 + 3 = 6 with no
        // format.
        QCOMPARE(grid.footerText(1), QStringLiteral("15.75"));
        QCOMPARE(grid.footerText(2), QStringLiteral("6"));
        // The rows scroll above the footer, never under it.
        const QRect footer = grid.footerWidget()->geometry();
        // The viewport ends exactly where the footer begins.
        QCOMPARE(grid.viewport()->geometry().bottom() + 1, footer.top());
        const int rowsHeight = grid.viewport()->height();
        grid.setFooterVisible(false);
        QVERIFY(!grid.footerWidget()->isVisible());
        // Hiding the footer gives its height back to the rows.
        QCOMPARE(grid.viewport()->height(), rowsHeight + footer.height());
    }

    void frozenColumnsStayAtTheLeft()
    {
        GridView grid;
        grid.resize(400, 200);
        ListModel* m = grid.setColumns({ListColumn("EMPLID", "工号"), ListColumn("EMPNAM", "姓名").hidden(),
            ListColumn("EMPCAR", "卡号"), ListColumn("EMPREM", "备注", 300)});
        m->open(std::make_unique<MemorySource>(
            QStringList{"EMPLID", "EMPCAR", "EMPREM"}, QVector<QStringList>{{"E1", "1", "x"}, {"E2", "2", "y"}}));
        grid.show();
        // The frozen count covers visible columns in view order: EMPLID, then EMPCAR, skipping the
        // hidden EMPNAM.
        grid.setFrozenColumns(2);
        QTableView* frozen = grid.frozenView();
        QVERIFY(frozen && frozen->isVisible());
        QVERIFY(!frozen->isColumnHidden(0));
        QVERIFY(frozen->isColumnHidden(1));
        QVERIFY(!frozen->isColumnHidden(2));
        QVERIFY(frozen->isColumnHidden(3));
        // The frozen view is exactly as wide as its two columns.
        QCOMPARE(frozen->width(), grid.columnWidth(0) + grid.columnWidth(2));
        grid.setFrozenColumns(0);
        // A count of zero hides the frozen view.
        QVERIFY(!frozen->isVisible());
        // At most every column but one.
        grid.setFrozenColumns(9);
        // Four columns cap the count at 4 − 1 = 3, the hidden one included.
        QCOMPARE(grid.frozenColumns(), 3);
    }

    void layoutStoreKeepsColumnsAndSettings()
    {
        const QString file = test::testFolder() + "/Grid.ini";
        QFile::remove(file);
        // Both windows carry the same object names, which are the keys the store files the grid
        // under.
        auto make = [](QWidget& w) {
            w.setObjectName("FormQJ");
            auto* g = new GridView(&w);
            g->setObjectName("DBGridEh1");
            g->setColumns({ListColumn::mark("LEASTA"), ListColumn("LEAEMP", "工号", 70),
                ListColumn("EMPNAM", "姓名", 80), ListColumn("LEABEG", "开始时间", 130)});
            return g;
        };
        {
            QWidget w;
            GridView* g = make(w);
            // moveSection moves logical column 3, LEABEG, from visual position 3 to 1.
            g->horizontalHeader()->moveSection(3, 1);
            g->setColumnHidden(2, true);
            g->setColumnWidth(1, 111);
            g->setOptions({false, 1, false, false});
            QVERIFY(SaveLayout(file, &w));
        }
        QWidget w;
        GridView* g = make(w);
        LoadLayout(file, &w);
        QCOMPARE(g->horizontalHeader()->visualIndex(3), 1);
        QVERIFY(g->isColumnHidden(2));
        QCOMPARE(g->columnWidth(1), 111);
        const GridView::Options o = g->options();
        QCOMPARE(o, (GridView::Options{false, 1, false, false}));
        // Options are kept as one comma-separated line with a trailing comma, under the window's
        // section and the grid's name; false is written as 0.
        QCOMPARE(settings::IniFile(file).readString("FormQJ", "DBGridEh1.Options"), QStringLiteral("0,1,0,0,"));
    }

    void periodRangeTakesTheWholeLastDay_data() { test::addBackendRows(); }
    void periodRangeTakesTheWholeLastDay()
    {
        HORALOG_OPEN_TEST_DB(t, "period");
        // One employee with no days; the four rows below straddle January on both sides.
        seedDaily(t->db(), 1, 0);
        t->db().execute("INSERT INTO DAYREP (DAYEMP,DAYDAT) VALUES ('E0000','2023-12-31'),('E0000','2024-01-01'),"
                        "('E0000','2024-01-31'),('E0000','2024-02-01')");
        data::Condition c;
        // With begin 1 January and bound 1 February, the range takes the whole of 31 January and
        // leaves out the bound day.
        addPeriodRange(c, "A.DAYDAT", QDate(2024, 1, 1), QDate(2024, 2, 1));
        data::StoredStatements st(t->db());
        data::Values args = weekdays();
        // The statement's own dates span 2023 to 2025, so only the condition narrows the rows.
        for (const data::Value& x : {data::Value(kBound), data::Value(kBegin), data::Value(kBound),
                 data::Value(data::Date::fromYmd(2023, 1, 1)), data::Value(data::Date::fromYmd(2025, 1, 1))})
            args.push_back(x);
        auto q = st.open(data::Stmt::DailyResults, args, c);
        QStringList days;
        while (q->next())
            days << QString::fromStdString(q->text(q->requireColumn("DAYDAT"))).left(10);
        QCOMPARE(days, (QStringList{"2024-01-01", "2024-01-31"}));
    }

    void navigatorAsksAboutAPendingEdit()
    {
        QStringList asked;
        bool answer = true;
        // Records every question and answers with `answer`.
        setMessageInterceptor([&](MessageKind, const QString& text) {
            asked << text;
            return answer;
        });
        TDBNavigator nav;
        Editor e;
        nav.setEditor(&e);
        // NavPost is enabled while the editor reports editing.
        QVERIFY(nav.action("NavPost")->isEnabled());
        // A Yes posts the edit, and the call returns true.
        QVERIFY(ConfirmPendingEdit(&nav));
        QCOMPARE(asked, QStringList{QStringLiteral("记录已修改,保存吗?")});
        QCOMPARE(e.posts, 1);
        QVERIFY(!nav.action("NavPost")->isEnabled());
        e.editing = true;
        answer = false;
        // A No cancels the edit, and the call still returns true.
        QVERIFY(ConfirmPendingEdit(&nav));
        QCOMPARE(e.cancels, 1);
        // Nothing pending: no question.
        QVERIFY(ConfirmPendingEdit(&nav));
        QCOMPARE(asked.size(), 2);

        // The pictures come from BMP/ when it has them.
        const QString home = test::testFolder() + "/navhome/";
        // Only BMP/add.bmp is written; its red centre pixel shows that the insert icon was loaded
        // from it.
        QDir().mkpath(home + "BMP");
        QImage red(16, 16, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(home + "BMP/add.bmp"));
        setNavigatorPictures(&nav, home);
        // After the pictures are set, the bar is 36 high, with each button's text under its icon.
        QCOMPARE(nav.height(), 36);
        QCOMPARE(nav.action("NavInsert")->text(), QStringLiteral("新增"));
        QCOMPARE(nav.action("NavPost")->text(), QStringLiteral("保存"));
        QCOMPARE(nav.button("NavInsert")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        const QImage shown = nav.action("NavInsert")->icon().pixmap(16, 16).toImage();
        QCOMPARE(QColor(shown.pixel(8, 8)), QColor(Qt::red));
    }

    void employeeListTitles()
    {
        QTreeWidget list;
        // The first three header texts are set in this order.
        setEmployeeListTitles(&list);
        QCOMPARE(list.headerItem()->text(0), QStringLiteral("工号"));
        QCOMPARE(list.headerItem()->text(1), QStringLiteral("登记号码"));
        QCOMPARE(list.headerItem()->text(2), QStringLiteral("姓名"));
    }
};

QTEST_MAIN(TestListModel)
#include "test_listmodel.moc"
