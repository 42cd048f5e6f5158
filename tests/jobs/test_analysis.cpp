// The analysis run on a small company, on both databases.
#include "jobfixture.h"

#include "jobs/analysis.h"
#include "jobs/punchstore.h"
#include "jobs/writeclaim.h"

#include <cstdio>
#include <functional>

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;

namespace {

// Runs the analysis over the fixture's company and reads DAYREP back cell by cell.
class AnalysisTest : public test::JobTest {
protected:
    // The defaults select everyone for all of January 2024 in the fixture's period, with no
    // progress reporting.
    AnalysisResult run(Selection sel = Selection::All, const std::string& value = {},
        Date from = Date::fromYmd(2024, 1, 1), Date to = Date::fromYmd(2024, 1, 31), Progress* progress = nullptr)
    {
        AnalysisOptions o;
        o.from = from;
        o.to = to;
        o.selection = sel;
        o.value = value;
        o.period = period;
        o.operatorName = QStringLiteral("admin");
        o.progress = progress;
        return RunAnalysis(*db, o);
    }
    void punch(const std::string& emp, Date d, const char* time)
    {
        db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',1)",
            {data::text(emp), d, data::text(time)});
    }
    // Four punches that, with shift 001, come to 8.0 worked hours.
    void fullDay(const std::string& emp, Date d)
    {
        for (const char* t : {"07:55", "12:02", "13:25", "17:31"})
            punch(emp, d, t);
    }
    // Tells a missing row, a NULL cell and a value apart in one string.
    std::string cell(const std::string& emp, Date d, const char* column)
    {
        auto st = db->query(
            std::string("SELECT ") + column + " FROM DAYREP WHERE DAYEMP=? AND DAYDAT=?", {data::text(emp), d});
        if (!st->next())
            return "<no row>";
        return st->isNull(0) ? "<null>" : st->text(0);
    }
};

TEST_P(AnalysisTest, WholeMonthForEveryone)
{
    addEmployee("E1", "00000001", "01");
    addEmployee("E2", "00000002", "0101");
    fullDay("E1", Date::fromYmd(2024, 1, 2));
    const auto r = run();
    EXPECT_TRUE(r.ok);
    // Two employees for 31 days each give 62 rows, all filed under month 202401.
    EXPECT_EQ(r.rows, 62);
    EXPECT_EQ(r.message, QStringLiteral("数据分析成功"));
    EXPECT_EQ(count("DAYREP"), 62);
    EXPECT_EQ(count("DAYREP", "DAYMON='202401'"), 62);
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 2), "DAYIN1"), "07:55");
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 2), "DAYOU2"), "17:31");
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 2), "DAYCLA"), "001");
    EXPECT_DOUBLE_EQ(std::stod(cell("E1", Date::fromYmd(2024, 1, 2), "DAYWOR")), 8.0);
    // Running it again replaces the rows.
    EXPECT_EQ(run().rows, 62);
    EXPECT_EQ(count("DAYREP"), 62);
}

TEST_P(AnalysisTest, EntryAndLeaveDates)
{
    addEmployee("NEW", "00000001", "01", Date::fromYmd(2024, 1, 10));
    addEmployee("LEFT", "00000002", "01", Date::fromYmd(2020, 1, 1), Date::fromYmd(2024, 1, 20));
    fullDay("NEW", Date::fromYmd(2024, 1, 5));
    run();
    // Entry on the 10th leaves days 10 to 31, which is 22 rows, and the punch on the 5th is only
    // logged. Leaving on the 20th keeps days 1 to 20.
    EXPECT_EQ(count("DAYREP", "DAYEMP='NEW'"), 22);
    EXPECT_EQ(count("DAYREP", "DAYEMP='NEW' AND DAYDAT<'2024-01-10'"), 0);
    EXPECT_EQ(count("DAYREP", "DAYEMP='LEFT'"), 20);
    EXPECT_TRUE(
        operationLog().contains(QStringLiteral("因考勤日期2024-01-05小于入职日期2024-01-10虽有打卡记录,但不记考勤!")));
}

TEST_P(AnalysisTest, DaysWithoutShiftAndWithoutSchedule)
{
    addEmployee("E1", "00000001", "01");
    // Without a default shift, E1 relies on the schedule: 000 on the 1st, 001 on the 2nd and
    // nothing for the 3rd. SHIFT is written through the dialect's ident.
    db->execute("UPDATE EMPLOYEE SET EMPCLA=NULL WHERE EMPLID='E1'");
    db->execute("INSERT INTO " + db->dialect().ident("SHIFT")
        + " (SHIEMP,SHIMON,SHID01,SHID02) VALUES ('E1','202401','000','001')");
    run(Selection::All, {}, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 3));
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 1), "DAYCLA"), "000");
    // Shift 000 gives the day a row but no worked hours.
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 1), "DAYWOR"), "<null>");
    EXPECT_EQ(cell("E1", Date::fromYmd(2024, 1, 2), "DAYCLA"), "001");
    EXPECT_NE(cell("E1", Date::fromYmd(2024, 1, 3), "DAYCLA"), "<no row>") << "an unscheduled day still gets its row";
    // The missing shift is reported in the operation log by work number.
    EXPECT_TRUE(operationLog().contains(QStringLiteral("工号E1,未设定班次!")));
}

TEST_P(AnalysisTest, DepartmentTakesItsSubDepartmentsOnly)
{
    addEmployee("A", "00000001", "01");
    addEmployee("B", "00000002", "0101");
    addEmployee("C", "00000003", "1001");
    run();
    // Marking every row with 99 shows which rows the second run rewrote.
    db->execute("UPDATE DAYREP SET DAYWOR=99");
    run(Selection::Department, "01");
    // Department 1001 contains the text 01 but is not under it, so C's 31 rows keep the mark while
    // A in 01 and B in 0101 are rewritten. 3 × 31 = 93 rows remain.
    EXPECT_EQ(count("DAYREP", "DAYEMP='C' AND DAYWOR=99"), 31) << "1001 merely contains 01";
    EXPECT_EQ(count("DAYREP", "DAYEMP IN ('A','B') AND DAYWOR=99"), 0);
    EXPECT_EQ(count("DAYREP"), 93);
}

TEST_P(AnalysisTest, OneEmployee)
{
    addEmployee("A", "00000001", "01");
    addEmployee("B", "00000002", "01");
    run();
    db->execute("UPDATE DAYREP SET DAYWOR=99");
    // Work number, card number and name each pick out B alone, leaving A's marked rows untouched.
    for (auto [sel, value] :
        {std::pair{Selection::WorkNumber, "B"}, {Selection::CardNumber, "00000002"}, {Selection::Name, "名B"}}) {
        db->execute("UPDATE DAYREP SET DAYWOR=99");
        const auto r = run(sel, value);
        EXPECT_EQ(r.employees, 1);
        EXPECT_EQ(count("DAYREP", "DAYEMP='A' AND DAYWOR=99"), 31);
        EXPECT_EQ(count("DAYREP", "DAYEMP='B' AND DAYWOR=99"), 0);
    }
    // Somebody who is not in the period: nothing deleted, nothing evaluated.
    const auto r = run(Selection::WorkNumber, "NOBODY' OR '1'='1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(count("DAYREP"), 62);
}

TEST_P(AnalysisTest, SelectionComparesLetterCaseExactly)
{
    // Work numbers, names and department codes that differ only in letter
    // case are different employees and departments: analysing "e1" must
    // neither delete nor rewrite the results of "E1".
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('0A','外包')");
    addEmployee("E1", "00000001", "01");
    addEmployee("X1", "00000002", "0A");
    db->execute("UPDATE EMPLOYEE SET EMPNAM='Anna' WHERE EMPLID='E1'");
    run();
    struct Case {
        Selection selection;
        const char* value;
    };
    const Case cases[] = {
        {Selection::WorkNumber, "e1"},
        {Selection::Name, "anna"},
        {Selection::Name, "ANNA"},
        {Selection::Department, "0a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        db->execute("UPDATE DAYREP SET DAYWOR=99");
        const auto r = run(c.selection, c.value);
        EXPECT_EQ(r.employees, 0);
        // E1 and X1 have 31 rows each, so all 62 must still carry the mark.
        EXPECT_EQ(count("DAYREP", "DAYWOR=99"), 62) << "nobody's results were deleted or rewritten";
    }
}

TEST_P(AnalysisTest, NobodySelectedStaysSilent)
{
    addEmployee("A", "00000001", "01");
    run();
    const auto r = run(Selection::WorkNumber, "NOBODY");
    // No match gives a silent result with no message and no rows, and A's 31 earlier rows stay.
    EXPECT_TRUE(r.silent);
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(count("DAYREP"), 31);
}

TEST_P(AnalysisTest, WaitsForAnotherJobAndSaysSo)
{
    addEmployee("A", "00000001", "01");
    // Another job writes the daily results and has not finished yet; the
    // run waits for it, saying so, and then either goes on or is cancelled.
    struct Watch : Progress {
        std::vector<std::string> captions;
        int waits = 0;
        bool cancel = false;
        std::function<void()> release;
        void begin(const std::string& caption, long long) override { captions.push_back(caption); }
        bool step(long long) override
        {
            // Steps outside the waiting phase, and the first two steps while waiting, just
            // continue.
            if (captions.back() != kWaitingForOtherJob || ++waits < 3)
                return true;
            if (cancel)
                return false;
            release();
            return true;
        }
        void end() override { }
    };
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled while waiting" : "goes on when the other job is done");
        auto other = reopen();
        // A second connection claims DAYREP for writing and leaves one uncommitted row, so the run
        // has to wait for it.
        auto holder = std::make_unique<data::Transaction>(*other, data::WriteClaim{{"DAYREP"}, {}});
        other->execute("DELETE FROM DAYREP");
        other->execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON) VALUES ('A','2024-01-05','202401')");
        Watch watch;
        watch.cancel = cancel;
        watch.release = [&] { holder->commit(); };
        if (cancel) {
            EXPECT_THROW(
                run(Selection::All, {}, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31), &watch), Cancelled);
            // Committing after the cancelled run leaves only the other job's row.
            holder->commit();
            EXPECT_EQ(count("DAYREP"), 1) << "the cancelled run changed nothing";
        } else {
            const auto r = run(Selection::All, {}, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31), &watch);
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(count("DAYREP"), 31) << "the other job's row is replaced by the run that waited for it";
        }
        ASSERT_FALSE(watch.captions.empty());
        EXPECT_EQ(watch.captions.front(), kWaitingForOtherJob);
        // Both cases see three waiting steps: the run stops waiting once the holder has committed.
        EXPECT_EQ(watch.waits, 3);
    }
}

TEST_P(AnalysisTest, NoRulesOrNoShiftsChangesNothing)
{
    addEmployee("A", "00000001", "01");
    run();
    const int64_t before = count("DAYREP");
    // With shifts gone but rules still defined, the missing shifts are reported and nothing is
    // written.
    db->execute("DELETE FROM " + db->dialect().ident("CLASS"));
    auto r = run();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("系统未定义班次,请先进行班次定义!"));
    EXPECT_EQ(count("DAYREP"), before);
    // With rules gone too, the rule message is given and logged, and DAYREP keeps its rows each
    // time.
    db->execute("DELETE FROM " + db->dialect().ident("RULE"));
    r = run();
    EXPECT_EQ(r.message, QStringLiteral("系统未定义考勤规则!"));
    EXPECT_EQ(count("DAYREP"), before);
    EXPECT_TRUE(operationLog().contains(QStringLiteral("系统未定义考勤规则!")));
}

TEST_P(AnalysisTest, CancelledRunKeepsThePreviousResults)
{
    addEmployee("A", "00000001", "01");
    addEmployee("B", "00000002", "01");
    run();
    db->execute("UPDATE DAYREP SET DAYWOR=42");
    struct CancelLater : Progress {
        int steps = 0;
        void begin(const std::string&, long long) override { }
        // Lets the first step through and cancels on the second, after which all 62 rows must
        // still hold 42.
        bool step(long long) override { return ++steps < 2; }
        void end() override { }
    } cancel;
    EXPECT_THROW(run(Selection::All, {}, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31), &cancel), Cancelled);
    EXPECT_EQ(count("DAYREP", "DAYWOR=42"), 62);
}

TEST_P(AnalysisTest, RangeEndingBeforeItBeginsIsRefused)
{
    addEmployee("A", "00000001", "01");
    run();
    // An end before the start is refused without touching A's 31 rows.
    const auto r = run(Selection::All, {}, Date::fromYmd(2024, 1, 10), Date::fromYmd(2024, 1, 5));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(count("DAYREP"), 31);
}

HORALOG_DB_TEST_SUITE(AnalysisTest);

} // namespace
