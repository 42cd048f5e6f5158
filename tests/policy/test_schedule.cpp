// The monthly schedule on both databases: a range across two periods, several
// shifts a day, December to January, the rest code, refused codes, stamping
// and clearing a day, copying the previous period, deleting rows, and never a
// second SHIFT row for one employee and period.
#include "dbfixture.h"

#include "data/departmenttables.h"
#include "data/period.h"
#include "data/policytables.h"
#include "data/upgrade.h"
#include "policy/schedule.h"
#include "policy/shifts.h"
#include "texts/language.h"

using namespace horalog;
using namespace horalog::policy;
using data::Date;
using data::test::DbTest;

namespace {

// Looks the key up in the active language's texts, matching how the schedule code builds its
// messages.
QString tx(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Builds a Date from year, month and day.
Date ymd(int y, unsigned m, unsigned d)
{
    return Date::fromYmd(y, m, d);
}

// Keys are YYYYMM and step across the year boundary; a key that does not parse comes back
// unchanged. PeriodKeys gives a date inside a stored period that period's key. Dates outside every
// stored period fall back to their calendar month: 2024-01-25 gives "202401", and 2024-02-26,
// after the stored end, gives "202402" by month.
TEST(PeriodKeysTest, StepsAndDates)
{
    EXPECT_EQ(previousPeriodKey("202401"), "202312");
    EXPECT_EQ(nextPeriodKey("202412"), "202501");
    EXPECT_EQ(nextPeriodKey("202402"), "202403");
    EXPECT_EQ(previousPeriodKey("bad"), "bad");
    const PeriodKeys keys(std::vector<data::PeriodRecord>{{"202402", ymd(2024, 1, 26), ymd(2024, 2, 25)}});
    EXPECT_EQ(keys.keyOf(ymd(2024, 1, 25)), "202401");
    EXPECT_EQ(keys.keyOf(ymd(2024, 1, 26)), "202402");
    EXPECT_EQ(keys.keyOf(ymd(2024, 2, 25)), "202402");
    EXPECT_EQ(keys.keyOf(ymd(2024, 2, 26)), "202402"); // calendar month
}

// A day code is a run of three-digit shift codes. Blank or empty codes pass after trimming, and
// "000" passes only alone ("000001" is refused). A length that is not a multiple of three fails
// ("01", "0010", "1"), and each part must be a known shift. The error names the first unknown
// part, "099" here.
TEST(DayCodes, WhatMayBeWritten)
{
    const std::set<std::string> shifts{"001", "002", "010"};
    for (const char* ok : {"", "   ", "000", "001", "001002", "001002010", " 002 "})
        EXPECT_TRUE(dayCodeError(QString::fromLatin1(ok), shifts).isEmpty()) << ok;
    for (const char* bad : {"003", "001003", "01", "0010", "abc", "000001", "1"})
        EXPECT_FALSE(dayCodeError(QString::fromLatin1(bad), shifts).isEmpty()) << bad;
    EXPECT_EQ(dayCodeError(QStringLiteral("001099"), shifts), tx("UnknownShiftCode").arg(QStringLiteral("099")));
}

// Periods are cleared, so dates map to calendar months unless a test stores a period. Shift "002"
// is added with one section, so "001" from preparation and "002" are the known codes.
class ScheduleTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
        db->execute("DELETE FROM PERIOD");
        // The shift row is saved as new before its section; SaveSection with 0 adds a section.
        ASSERT_TRUE(SaveShift(*db, {"002", "B", 1440, {}}, true));
        SectionInput s;
        s.type = "01";
        s.begin = QStringLiteral("12:00");
        s.onDuty = QStringLiteral("13:00");
        s.offDuty = QStringLiteral("21:00");
        s.end = QStringLiteral("23:00");
        ASSERT_TRUE(SaveSection(*db, "002", 0, s));
    }

    // Builds a range request from "from" and "to" for the given employees and day code.
    ScheduleOutcome assign(std::vector<std::string> emps, const char* code, Date from, Date to)
    {
        ScheduleRequest r;
        r.employees = std::move(emps);
        r.code = QString::fromLatin1(code);
        r.from = from;
        r.to = to;
        return AssignShift(*db, r);
    }

    // Rows of one month keyed by employee. A second row for the same employee would overwrite the
    // first here, so duplicates() checks for that separately.
    std::map<std::string, data::ScheduleRecord> rows(const std::string& month)
    {
        std::map<std::string, data::ScheduleRecord> m;
        for (auto& r : data::scheduleRecordsOfMonth(*db, month))
            m[r.SHIEMP] = r;
        return m;
    }

    // Day numbers are 1-based. "<no row>" marks a missing employee row so it cannot pass for an
    // empty day.
    std::string day(const std::string& emp, const std::string& month, int d)
    {
        auto m = rows(month);
        auto it = m.find(emp);
        return it == m.end() ? "<no row>" : it->second.days[static_cast<size_t>(d - 1)];
    }

    // Counts employee-month pairs held by more than one SHIFT row. The derived table gets the
    // alias X, which some SQL databases require for a subquery in FROM.
    int64_t duplicates()
    {
        auto st = db->query("SELECT COUNT(*) FROM (SELECT SHIEMP,SHIMON FROM " + db->dialect().ident("SHIFT")
            + " GROUP BY SHIEMP,SHIMON HAVING COUNT(*)>1) X");
        st->next();
        return st->toInt(0);
    }
};

// With no stored periods, January 28 to February 3 splits into calendar months 202401 and 202402.
// That gives one row per employee per month: 2 employees × 2 months = 4 rows. Days outside the
// range stay empty.
TEST_P(ScheduleTest, RangeAcrossTwoPeriods)
{
    const auto out = assign({"E1", "E2"}, "001", ymd(2024, 1, 28), ymd(2024, 2, 3));
    ASSERT_TRUE(out.result) << out.result.error.toStdString();
    EXPECT_EQ(out.fromPeriod, "202401");
    EXPECT_EQ(out.toPeriod, "202402");
    EXPECT_EQ(out.rowsWritten, 4);
    for (const char* e : {"E1", "E2"}) {
        // Each row holds 31 day slots, so February's days 30 and 31 exist and must be empty.
        for (int d = 1; d <= 31; ++d) {
            EXPECT_EQ(day(e, "202401", d), d >= 28 ? "001" : "") << e << " Jan " << d;
            EXPECT_EQ(day(e, "202402", d), d <= 3 ? "001" : "") << e << " Feb " << d;
        }
    }
    // Again over part of it, with two shifts: only the chosen days change.
    ASSERT_TRUE(assign({"E1"}, "001002", ymd(2024, 1, 30), ymd(2024, 2, 1)).result);
    // The second request changed only January 30 to February 1; the days around it keep "001", and
    // no row is added.
    EXPECT_EQ(day("E1", "202401", 29), "001");
    EXPECT_EQ(day("E1", "202401", 30), "001002");
    EXPECT_EQ(day("E1", "202402", 1), "001002");
    EXPECT_EQ(day("E1", "202402", 2), "001");
    EXPECT_EQ(count("SHIFT"), 4);
    EXPECT_EQ(duplicates(), 0);
}

// With 202402 stored as January 26 to February 25, January 25 goes to row 202401. January 26 and
// 27 go to row 202402 under their calendar day numbers 26 and 27, so day 25 of that row stays
// empty.
TEST_P(ScheduleTest, StoredPeriodsDecideTheRow)
{
    ASSERT_TRUE(data::Period::calendarMonth("202402"));
    data::insertPeriodRecord(*db, {"202402", ymd(2024, 1, 26), ymd(2024, 2, 25)});
    ASSERT_TRUE(assign({"E1"}, "002", ymd(2024, 1, 25), ymd(2024, 1, 27)).result);
    EXPECT_EQ(day("E1", "202401", 25), "002");
    EXPECT_EQ(day("E1", "202402", 26), "002");
    EXPECT_EQ(day("E1", "202402", 27), "002");
    EXPECT_EQ(day("E1", "202402", 25), "");
}

// A range over the year end writes the rest code "000" into both 202412 and 202501.
TEST_P(ScheduleTest, DecemberToJanuaryAndRestDays)
{
    ASSERT_TRUE(assign({"E1"}, "000", ymd(2024, 12, 31), ymd(2025, 1, 1)).result);
    EXPECT_EQ(day("E1", "202412", 31), "000");
    EXPECT_EQ(day("E1", "202501", 1), "000");
    EXPECT_EQ(nextPeriodKey("202412"), "202501");
}

// In manual mode the dates list is used instead of "from" and "to", and an empty list is refused.
// The dates are unsorted and span two months. Running the same request twice adds no rows: one
// March row and one May row. March 6, between the chosen dates, stays empty.
TEST_P(ScheduleTest, ManualDates)
{
    ScheduleRequest r;
    r.employees = {"E1"};
    r.code = QStringLiteral("002");
    r.manual = true;
    const auto refused = AssignShift(*db, r);
    EXPECT_EQ(refused.result.error, texts::joinTexts(tx("SelectAwoke"), tx("Date")));
    // A date outside the shown period updates the right row.
    r.dates = {ymd(2024, 3, 5), ymd(2024, 5, 9), ymd(2024, 3, 7)};
    ASSERT_TRUE(AssignShift(*db, r).result);
    ASSERT_TRUE(AssignShift(*db, r).result);
    EXPECT_EQ(day("E1", "202403", 5), "002");
    EXPECT_EQ(day("E1", "202403", 6), "");
    EXPECT_EQ(day("E1", "202403", 7), "002");
    EXPECT_EQ(day("E1", "202405", 9), "002");
    EXPECT_EQ(count("SHIFT"), 2);
}

// Each case breaks one rule. Malformed codes such as "", "01" or "0x1" get the "select a shift"
// message, while well-formed codes name the first unknown part. None of the refusals writes a row.
TEST_P(ScheduleTest, RefusalsInOrderAndNothingWritten)
{
    const struct {
        std::vector<std::string> emps;
        const char* code;
        Date from, to;
        QString error;
    } cases[] = {
        {{"E1"}, "001", ymd(2024, 1, 5), ymd(2024, 1, 4), tx("BeginDateMoreThanEnd")},
        {{"E1"}, "", ymd(2024, 1, 1), ymd(2024, 1, 4), texts::joinTexts(tx("SelectAwoke"), tx("EmplShift"))},
        {{"E1"}, "01", ymd(2024, 1, 1), ymd(2024, 1, 4), texts::joinTexts(tx("SelectAwoke"), tx("EmplShift"))},
        {{"E1"}, "0x1", ymd(2024, 1, 1), ymd(2024, 1, 4), texts::joinTexts(tx("SelectAwoke"), tx("EmplShift"))},
        {{"E1"}, "003", ymd(2024, 1, 1), ymd(2024, 1, 4), tx("UnknownShiftCode").arg(QStringLiteral("003"))},
        {{"E1"}, "001777", ymd(2024, 1, 1), ymd(2024, 1, 4), tx("UnknownShiftCode").arg(QStringLiteral("777"))},
        {{}, "001", ymd(2024, 1, 1), ymd(2024, 1, 4), tx("SelectPersonAwoke")},
    };
    for (const auto& c : cases) {
        const auto out = assign(c.emps, c.code, c.from, c.to);
        EXPECT_FALSE(out.result) << c.code;
        EXPECT_EQ(out.result.error, c.error) << c.code;
    }
    EXPECT_EQ(count("SHIFT"), 0);
}

// StampDay writes one day of one employee's month row and creates the row when needed. An unknown
// code or day 32 is refused. A blank code clears that day alone and leaves day 6 as it was, still
// in a single row.
TEST_P(ScheduleTest, StampingCells)
{
    ASSERT_TRUE(StampDay(*db, "E1", "202401", 5, QStringLiteral("002")));
    ASSERT_TRUE(StampDay(*db, "E1", "202401", 6, QStringLiteral("001002")));
    EXPECT_FALSE(StampDay(*db, "E1", "202401", 7, QStringLiteral("005")));
    EXPECT_FALSE(StampDay(*db, "E1", "202401", 32, QStringLiteral("001")));
    EXPECT_EQ(day("E1", "202401", 5), "002");
    EXPECT_EQ(day("E1", "202401", 6), "001002");
    ASSERT_TRUE(StampDay(*db, "E1", "202401", 5, QStringLiteral("   ")));
    EXPECT_EQ(day("E1", "202401", 5), "");
    EXPECT_EQ(day("E1", "202401", 6), "001002");
    EXPECT_EQ(count("SHIFT"), 1);
}

// December is filled with "001" for E1 and E2, with E1's day 5 set to "002". E3 has only a January
// row and E2 already has one.
TEST_P(ScheduleTest, CopyThePreviousPeriod)
{
    ASSERT_TRUE(assign({"E1", "E2"}, "001", ymd(2023, 12, 1), ymd(2023, 12, 31)).result);
    ASSERT_TRUE(StampDay(*db, "E1", "202312", 5, QStringLiteral("002")));
    // E3 has a row this period and none last period: it stays as it is.
    ASSERT_TRUE(StampDay(*db, "E3", "202401", 9, QStringLiteral("002")));
    // E2 has a row this period already: its days are overwritten.
    ASSERT_TRUE(StampDay(*db, "E2", "202401", 9, QStringLiteral("002")));

    // An empty employee list is refused.
    EXPECT_FALSE(CopyPreviousPeriod(*db, "202401", {}).result);
    // Only E1 and E2 have December rows, so two rows are written. E2's existing January row is
    // overwritten, and E3's is left as it was. December has 31 days, so January 31 gets "001".
    const auto out = CopyPreviousPeriod(*db, "202401", {"E1", "E2", "E3"});
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.fromPeriod, "202312");
    EXPECT_EQ(out.rowsWritten, 2);
    EXPECT_EQ(day("E1", "202401", 5), "002");
    EXPECT_EQ(day("E1", "202401", 31), "001");
    EXPECT_EQ(day("E2", "202401", 9), "001");
    EXPECT_EQ(day("E3", "202401", 9), "002");
    EXPECT_EQ(day("E3", "202401", 10), "");
    // January holds rows for E1, E2 and E3.
    EXPECT_EQ(count("SHIFT", "SHIMON='202401'"), 3);
    EXPECT_EQ(duplicates(), 0);

    // Rows are deleted by employee-month pair and the number removed is returned. E9 has no row,
    // so the count is 1.
    EXPECT_EQ(DeleteScheduleRows(*db, {{"E1", "202401"}, {"E9", "202401"}}), 1);
    EXPECT_EQ(count("SHIFT", "SHIMON='202401'"), 2);
}

// periodScheduleRecords joins employee name and department name to the schedule rows of the
// window. E2, whose EMPLEA is 2023-06-01, before the window, is not returned. days[1] is day 2.
TEST_P(ScheduleTest, PeriodRowsForTheWindowAndTheLegend)
{
    data::insertDepartment(*db, "01", "总部");
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES ('E1','00000001','甲','01',?)",
        {ymd(2020, 1, 1)});
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA) VALUES "
                "('E2','00000002','乙','01',?,?)",
        {ymd(2020, 1, 1), ymd(2023, 6, 1)});
    ASSERT_TRUE(assign({"E1", "E2"}, "001", ymd(2024, 1, 1), ymd(2024, 1, 2)).result);
    const auto rows = data::periodScheduleRecords(*db, "202401", ymd(2024, 1, 1), ymd(2024, 2, 1));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SHIEMP, "E1");
    EXPECT_EQ(rows[0].EMPNAM, "甲");
    EXPECT_EQ(rows[0].DEPNAM, "总部");
    EXPECT_EQ(rows[0].days[1], "001");

    // The legend lists a title, blank meaning delete, "000" meaning rest, then each shift as
    // code=name with its sections' times. Shift "002" shows its on-duty and off-duty times
    // 13:00-21:00, not its 12:00-23:00 bounds.
    const QStringList legend = scheduleLegend(*db);
    ASSERT_GE(legend.size(), 5);
    EXPECT_EQ(legend[0], tx("ShiftLegendTitle"));
    EXPECT_EQ(legend[1], QStringLiteral("   =") + tx("Del"));
    EXPECT_EQ(legend[2], QStringLiteral("000=") + tx("RestShift"));
    EXPECT_EQ(legend[3], QStringLiteral("001=正常班(08:00-12:00 13:30-17:30)"));
    EXPECT_EQ(legend[4], QStringLiteral("002=B(13:00-21:00)"));
}

// Runs every TEST_P of ScheduleTest once for each database parameter the macro registers.
HORALOG_DB_TEST_SUITE(ScheduleTest);

} // namespace
