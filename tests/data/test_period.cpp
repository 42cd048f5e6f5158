// The attendance period: the login's, the jobs' and the command line's, on
// both databases; and the one conversion between the windows' dates and the
// engine's.
#include "dbfixture.h"

#include "data/period.h"
#include "data/qtdate.h"
#include "data/upgrade.h"

#include <latch>
#include <thread>

using namespace horalog::data;
using horalog::data::test::DbTest;

namespace {

class PeriodTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the fixture skips this database kind there is no connection to prepare, so the
        // method returns before touching the schema.
        if (IsSkipped())
            return;
        // Every test here reads or writes the PERIOD table, which PrepareDatabase creates when it
        // is handed an empty database.
        PrepareDatabase(*db);
    }
};

TEST_P(PeriodTest, RowsAreCreatedAsCalendarMonths)
{
    struct Case {
        int year, month;
        const char* key;
        QDate begin, end;
    };
    // The cases cover a December, whose next bound falls in the next year, a leap February (2024
    // ends on the 29th) and a common one (2025 ends on the 28th), and a single-digit month that
    // must be zero-padded in the key.
    const Case cases[] = {
        {2026, 12, "202612", QDate(2026, 12, 1), QDate(2026, 12, 31)},
        {2024, 2, "202402", QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {2025, 2, "202502", QDate(2025, 2, 1), QDate(2025, 2, 28)},
        {2009, 3, "200903", QDate(2009, 3, 1), QDate(2009, 3, 31)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(monthKey(c.year, c.month), c.key);
        const Period p = Period::ensure(*db, monthKey(c.year, c.month));
        EXPECT_EQ(p.month, c.key);
        EXPECT_EQ(toQDate(p.begin), c.begin);
        EXPECT_EQ(toQDate(p.end), c.end);
        // endBound is the exclusive upper limit, one day past the last day: for 202612 the end is
        // 2026-12-31 and the bound is 2027-01-01.
        EXPECT_EQ(toQDate(p.endBound()), c.end.addDays(1));
        // Reading the key back from the period's last day must give the same month.
        EXPECT_EQ(monthKey(p.end), c.key);
    }
    // A second login to the same month adds nothing.
    Period::ensure(*db, "202612");
    EXPECT_EQ(count("PERIOD", "PERMON='202612'"), 1);
    // Each rejected key is a month past 12, month zero, a zero year, a separator, five or seven
    // digits, empty text or letters; ensure throws for each, and the final count of 4 shows that
    // none of them left a row behind.
    for (const char* bad : {"202613", "202600", "000001", "2026-1", "20261", "2026123", "", "abcdef"}) {
        EXPECT_THROW(Period::ensure(*db, bad), DbError) << bad;
        EXPECT_FALSE(Period::calendarMonth(bad)) << bad;
    }
    EXPECT_EQ(count("PERIOD"), 4);
}

TEST_P(PeriodTest, AnExistingRowIsKeptAndFoundByItsDays)
{
    // The stored days deliberately differ from the calendar month, so ensure must return the row
    // as it is rather than recompute the days from the key.
    db->execute("INSERT INTO PERIOD (PERMON,PERBEG,PEREND) VALUES ('203001',?,?)",
        {Value(Date::fromYmd(2029, 12, 26)), Value(Date::fromYmd(2030, 1, 25))});
    const Period p = Period::ensure(*db, "203001");
    EXPECT_EQ(p.begin, Date::fromYmd(2029, 12, 26));
    EXPECT_EQ(p.end, Date::fromYmd(2030, 1, 25));
    // contains includes both the first and the last day, and a default-constructed Date is never
    // inside a period.
    EXPECT_TRUE(p.contains(Date::fromYmd(2029, 12, 26)));
    EXPECT_TRUE(p.contains(Date::fromYmd(2030, 1, 25)));
    EXPECT_FALSE(p.contains(Date::fromYmd(2030, 1, 26)));
    EXPECT_FALSE(p.contains(Date()));

    // The lookup goes by days, not by key: 2029-12-31 lies within 2029-12-26..2030-01-25, so it
    // finds 203001.
    const auto found = Period::findContaining(*db, Date::fromYmd(2029, 12, 31));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->month, "203001") << "December's last days belong to January's period";
    EXPECT_FALSE(Period::findContaining(*db, Date::fromYmd(2029, 12, 25)));
    // find only looks a key up; unlike ensure it creates no row for a month that has none.
    EXPECT_FALSE(Period::find(*db, "202901"));

    // A period whose days are unknown has no bound either.
    const Period unknown{"202901", {}, {}};
    EXPECT_FALSE(unknown.hasDays());
    EXPECT_FALSE(unknown.endBound().valid());
}

TEST_P(PeriodTest, TwoConnectionsCreatingTheSameMonthAtOnce)
{
    // Two jobs (or a login and a job) that need the same new period: both
    // get the one row.
    for (int round = 0; round < 5; ++round) {
        const std::string month = monthKey(2031, round + 1);
        // The latch holds both threads until each has its own connection open, so the two ensure
        // calls start together and both may find the month missing.
        std::latch start(2);
        Period got[2];
        std::string failure[2];
        std::thread t[2];
        for (int i = 0; i < 2; ++i)
            t[i] = std::thread([&, i] {
                try {
                    // Each thread needs a connection of its own; sharing the fixture's would not
                    // exercise two sessions racing on the insert.
                    auto c = reopen();
                    start.arrive_and_wait();
                    got[i] = Period::ensure(*c, month);
                } catch (const std::exception& e) {
                    // The exception is stored rather than rethrown, because one escaping a
                    // std::thread would terminate the whole test program.
                    failure[i] = e.what();
                }
            });
        t[0].join();
        t[1].join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(failure[i], "") << month;
            EXPECT_EQ(got[i].month, month);
            // Each round uses a month of 2031 that no earlier round created, so every round races
            // on a first insert.
            EXPECT_EQ(got[i].begin, Date::fromYmd(2031, static_cast<unsigned>(round + 1), 1));
        }
        // However the two inserts interleave, the month ends with exactly one row.
        EXPECT_EQ(count("PERIOD", "PERMON='" + month + "'"), 1);
    }
}

HORALOG_DB_TEST_SUITE(PeriodTest);

TEST(QtDate, OneConversionBothWays)
{
    // The dates span 1900, the Unix epoch, a leap day, a year's end and 9999, and each must print
    // as Qt's ISO text and convert back unchanged.
    for (const QDate d :
        {QDate(1900, 1, 1), QDate(1970, 1, 1), QDate(2024, 2, 29), QDate(2024, 12, 31), QDate(9999, 12, 31)}) {
        const Date e = toDate(d);
        EXPECT_EQ(e.toString(), d.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(toQDate(e), d);
    }
    // An invalid date maps to an invalid one in both directions.
    EXPECT_FALSE(toDate(QDate()).valid());
    EXPECT_FALSE(toQDate(Date()).isValid());
}

} // namespace
