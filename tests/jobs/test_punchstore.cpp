// The punch store and the consolidation of a day's punches, on both databases.
#include "jobfixture.h"

#include "jobs/punchstore.h"

#include <cstdio>

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;

namespace {

// Builds a raw punch record in the fixed-width layout the store parses: a three-digit device, the
// date as yyyymmdd, hour and minute, three zeros, then an eight-digit enrol number, 26 characters
// in all. For example, record(1, 2024, 1, 2, 8, 0, 1) gives "001", "20240102", "0800", "000" and
// "00000001" run together.
std::string record(int device, int y, int mo, int d, int h, int mi, int enrol)
{
    // Forty bytes hold the 26 characters and the terminator. A value wider than its field would
    // widen the text, and snprintf cuts it at 39 characters instead of writing past the buffer.
    char b[40];
    std::snprintf(b, sizeof b, "%03d%04d%02d%02d%02d%02d000%08d", device, y, mo, d, h, mi, enrol);
    return b;
}

// The tests below are parameterised (TEST_P) and registered by the suite macro at the end of the
// file. db, period, addEmployee, count and operationLog come from the job test base.
class PunchStoreTest : public test::JobTest {
protected:
    // Stores records as operator "admin" in the fixture's period, so log checks can look for that
    // operator name.
    SaveResult save(const std::vector<std::string>& records)
    {
        PunchStoreOptions o;
        o.period = period;
        o.operatorName = QStringLiteral("admin");
        return SavePunchRecords(*db, records, o);
    }
    // Returns the non-empty MULT01 to MULT18 cells of one employee's MULTIM row for a day, in
    // column order. A missing row and a row with every slot empty both give an empty list.
    std::vector<std::string> dayTexts(const std::string& emp, Date day)
    {
        auto st = db->query("SELECT * FROM MULTIM WHERE MULEMP=? AND MULDAT=?", {data::text(emp), day});
        std::vector<std::string> out;
        if (!st->next())
            return out;
        // The eighteen slots are what the device-number test fills and overflows with 19 punches.
        for (int n = 1; n <= 18; ++n) {
            char col[8];
            std::snprintf(col, sizeof col, "MULT%02d", n);
            const std::string t = st->text(st->columnIndex(col));
            if (!t.empty())
                out.push_back(t);
        }
        return out;
    }
    void withDeviceNumbers(bool on)
    {
        // RULE goes through dialect().ident so it is quoted as each database requires. IsWithMacNo
        // on rule '001' decides whether day texts carry a device suffix such as "08:00(1)".
        db->execute("UPDATE " + db->dialect().ident("RULE") + " SET IsWithMacNo=? WHERE RULEID='001'", {on});
    }
};

// The cases cover calendar checks (29 February is valid in 2024 and not in 2023), field ranges,
// the exact length of 26 with a trailing CR LF allowed, a letter among the enrol digits, an empty
// string and non-ASCII bytes.
TEST(PunchRecord, Check)
{
    struct Case {
        std::string record;
        bool ok;
    };
    const Case cases[] = {
        {"00120090305080700000004567", true},
        {"00120090305080700000004567\r\n", true},
        {"00120240229235900000000001", true}, // leap day, last minute
        {"00120230229080000000000001", false}, // no 29 February in 2023
        {"00120090230080700000004567", false}, // 30 February
        {"00120090305240000000004567", false}, // hour 24
        {"00120090305086000000004567", false}, // minute 60
        {"00120091305080000000004567", false}, // month 13
        {"0012009030508070000000456", false}, // one short
        {"001200903050807000000045678", false}, // one long
        {"00120090305080700000004X67", false},
        {"", false},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPunchRecord(c.record), c.ok) << c.record;
    // parsePunchRecord splits the same layout. The minutes are counted from midnight (8*60+7 =
    // 487), and the enrol number stays eight characters of text with its leading zeros.
    PunchRecord r;
    ASSERT_TRUE(parsePunchRecord("00120090305080700000004567", r));
    EXPECT_EQ(r.device, 1);
    EXPECT_EQ(r.date, Date::fromYmd(2009, 3, 5));
    EXPECT_EQ(r.minutes, 8 * 60 + 7);
    EXPECT_EQ(r.enrol, "00004567");
    // With the flag on, punchText appends the device in brackets, and device 0 is written as "*".
    EXPECT_EQ(punchText("08:01", true, 0), "08:01(*)");
    EXPECT_EQ(punchText("08:01", true, 12345), "08:01(12345)");
}

TEST_P(PunchStoreTest, StoresMatchesAndLogsTheRest)
{
    // E2's last argument is the card number that the 777 record carries, so matching goes by card
    // as well as by enrol number.
    addEmployee("E1", "00000001", "01");
    addEmployee("E2", "00000002", "01", Date::fromYmd(2020, 1, 1), {}, "00000777");
    const auto r = save({
        record(1, 2024, 1, 2, 8, 0, 1), record(1, 2024, 1, 2, 17, 30, 1),
        record(2, 2024, 1, 2, 8, 5, 777), // the ID card of E2
        record(1, 2024, 2, 30, 8, 0, 1), // 30 February
        record(1, 2024, 1, 2, 8, 0, 99), // nobody
    });
    // The five records split into three stored (two for E1, one for E2 by card), one with an
    // impossible date and one whose enrol number matches nobody.
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.invalid, 1);
    EXPECT_EQ(r.unknown, 1);
    EXPECT_EQ(count("ONETIM"), 3);
    // Collected punches are kept with ONESTA '0' and their device in ONEDEV.
    EXPECT_EQ(count("ONETIM", "ONEEMP='E2' AND ONEDEV=2 AND ONETIM='08:05' AND ONESTA='0'"), 1);
    // The store also consolidates the day, so E1's punches appear in MULTIM without a separate
    // rebuild.
    EXPECT_EQ(dayTexts("E1", Date::fromYmd(2024, 1, 2)), (std::vector<std::string>{"08:00", "17:30"}));
    const QString log = operationLog();
    // The log lines are compared verbatim and embed the raw record text of each rejected record.
    EXPECT_TRUE(log.contains(QStringLiteral("日志类型: 数据采集")));
    EXPECT_TRUE(log.contains(QStringLiteral("[出入记录00120240230080000000000001]不正确!")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("登记号码00000099[出入记录00120240102080000000000099]在人员表中找不到因此未写入数据库中!")));
    EXPECT_TRUE(log.contains(QStringLiteral("操作员: admin")));
}

TEST_P(PunchStoreTest, CollectingAgainStoresNothingTwice)
{
    addEmployee("E1", "00000001", "01");
    const std::vector<std::string> records{
        record(1, 2024, 1, 2, 8, 0, 1), record(1, 2024, 1, 2, 17, 30, 1), record(2, 2024, 1, 2, 17, 30, 1)};
    EXPECT_EQ(save(records).stored, 3);
    const auto again = save(records);
    // On the second run each of the three records is counted as a duplicate. The two 17:30 punches
    // differ only by device, and both stay stored.
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.duplicates, 3);
    EXPECT_EQ(count("ONETIM"), 3) << "the same punch from another device is another punch";
    // A hand-entered punch at the same minute stays a punch of its own.
    db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA) VALUES ('E1','2024-01-02','08:00','1')");
    db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA) VALUES ('E1','2024-01-02','08:00','1')");
    EXPECT_EQ(count("ONETIM"), 5);
}

TEST_P(PunchStoreTest, FormerEmployeesOwnTheirPunchesUpToTheirLeaveDate)
{
    addEmployee("OLD", "00000005", "01", Date::fromYmd(2020, 1, 1), Date::fromYmd(2024, 1, 15));
    // The leave date is inclusive. The punches of the 10th and the 15th are stored, and the one of
    // the 20th counts as unknown because no employee holds enrol 5 on that day.
    const auto r
        = save({record(1, 2024, 1, 10, 8, 0, 5), record(1, 2024, 1, 15, 8, 0, 5), record(1, 2024, 1, 20, 8, 0, 5)});
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(r.unknown, 1);
    EXPECT_EQ(count("ONETIM", "ONEEMP='OLD' AND ONEDAT>'2024-01-15'"), 0);
}

TEST_P(PunchStoreTest, DayTextsWithDeviceNumbersAndTheEighteenSlots)
{
    addEmployee("E1", "00000001", "01");
    withDeviceNumbers(true);
    // Device 0 shows as "(*)". The 19 punches on 4 January fall on minutes 0 to 18, so the slots
    // hold 07:00 to 07:17 and 07:18 is dropped.
    std::vector<std::string> records{
        record(1, 2024, 1, 3, 8, 0, 1), record(2, 2024, 1, 3, 8, 0, 1), record(0, 2024, 1, 3, 17, 30, 1)};
    for (int i = 0; i < 19; ++i)
        records.push_back(record(3, 2024, 1, 4, 7, i, 1));
    save(records);
    EXPECT_EQ(
        dayTexts("E1", Date::fromYmd(2024, 1, 3)), (std::vector<std::string>{"08:00(1)", "08:00(2)", "17:30(*)"}));
    const auto day = dayTexts("E1", Date::fromYmd(2024, 1, 4));
    ASSERT_EQ(day.size(), 18u) << "the 19th punch has no slot";
    EXPECT_EQ(day.front(), "07:00(3)");
    EXPECT_EQ(day.back(), "07:17(3)");

    // With the suffix turned off, rebuilding 3 January alone rewrites its texts bare, and the two
    // 08:00 punches from devices 1 and 2 then appear as a single "08:00".
    withDeviceNumbers(false);
    RebuildDayPunches(*db, {"E1"}, Date::fromYmd(2024, 1, 3), Date::fromYmd(2024, 1, 3));
    EXPECT_EQ(dayTexts("E1", Date::fromYmd(2024, 1, 3)), (std::vector<std::string>{"08:00", "17:30"}));
}

TEST_P(PunchStoreTest, ConsolidationCoversEveryDateTheStoreTouched)
{
    addEmployee("E1", "00000001", "01");
    // Out of date order, with a bad first record.
    save({"garbage", record(1, 2024, 1, 20, 8, 0, 1), record(1, 2024, 1, 5, 8, 0, 1), record(1, 2024, 1, 12, 8, 0, 1)});
    for (int d : {5, 12, 20})
        EXPECT_EQ(dayTexts("E1", Date::fromYmd(2024, 1, d)).size(), 1u) << d;
}

// The 1001 employees fill two batches of 500 plus one more, so the rebuild has to handle a short
// last batch.
TEST_P(PunchStoreTest, RebuildInBatchesOfFiveHundred)
{
    std::vector<std::string> records, employees;
    for (int i = 1; i <= 1001; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "P%04d", i);
        addEmployee(
            id,
            [&] {
                char c[9];
                // Enrol numbers 00000001 to 00001001 equal the enrol field of each employee's
                // record, so every record finds its owner.
                std::snprintf(c, sizeof c, "%08d", i);
                return std::string(c);
            }(),
            "01");
        // i % 60 keeps each minute valid.
        records.push_back(record(1, 2024, 1, 8, 8, i % 60, i));
        employees.push_back(id);
    }
    const auto r = save(records);
    EXPECT_EQ(r.stored, 1001);
    EXPECT_EQ(r.employees.size(), 1001u);
    EXPECT_EQ(count("MULTIM"), 1001);
    // Punches gone: the rebuild removes the rows and writes none.
    db->execute("DELETE FROM ONETIM WHERE ONEEMP<>'P1001'");
    // Rebuilding the month for all 1001 employees must delete the 1000 MULTIM rows that no longer
    // have punches and keep the row of P1001.
    RebuildDayPunches(*db, employees, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 31));
    EXPECT_EQ(count("MULTIM"), 1);
}

TEST_P(PunchStoreTest, DayCardConversionWritesBareTimes)
{
    addEmployee("E1", "00000001", "01");
    addEmployee("E2", "00000002", "0101");
    withDeviceNumbers(true);
    save({record(1, 2024, 1, 3, 8, 0, 1), record(2, 2024, 1, 3, 8, 0, 1), record(1, 2024, 1, 3, 9, 0, 2),
        record(1, 2024, 1, 9, 9, 0, 2)});
    // The range 1 to 5 January holds the 3 January rows of E1 and E2, and the call reports 2. E1's
    // two 08:00 punches are rewritten without suffixes as one "08:00".
    EXPECT_EQ(ConvertDayCards(*db, Date::fromYmd(2024, 1, 1), Date::fromYmd(2024, 1, 5)), 2);
    EXPECT_EQ(dayTexts("E1", Date::fromYmd(2024, 1, 3)), (std::vector<std::string>{"08:00"}));
    EXPECT_EQ(dayTexts("E2", Date::fromYmd(2024, 1, 9)), (std::vector<std::string>{"09:00(1)"}))
        << "outside the range: untouched";
}

TEST_P(PunchStoreTest, CancelledStoreLeavesNothing)
{
    addEmployee("E1", "00000001", "01");
    // Because step returns false at once, the store is cancelled before anything is kept, and it
    // must also leave no transaction open.
    struct CancelAtOnce : Progress {
        void begin(const std::string&, long long) override { }
        bool step(long long) override { return false; }
        void end() override { }
    } cancel;
    PunchStoreOptions o;
    o.period = period;
    o.progress = &cancel;
    EXPECT_THROW(SavePunchRecords(*db, {record(1, 2024, 1, 2, 8, 0, 1)}, o), Cancelled);
    EXPECT_EQ(count("ONETIM"), 0);
    EXPECT_EQ(count("MULTIM"), 0);
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_P(PunchStoreTest, RejectedRecordsAreLoggedWhenTheStoreFailsOrIsCancelled)
{
    addEmployee("E1", "00000001", "01");
    // Cancelled while the day punches are rebuilt, after every record was read.
    struct CancelInRebuild : Progress {
        bool rebuilding = false;
        // The caption compared here marks the phase in which the day punches are rebuilt. step
        // keeps going until that phase begins and then refuses.
        void begin(const std::string& caption, long long) override { rebuilding = caption == "正在处理数据"; }
        bool step(long long) override { return !rebuilding; }
        void end() override { }
    } cancel;
    PunchStoreOptions o;
    o.period = period;
    o.operatorName = QStringLiteral("admin");
    o.progress = &cancel;
    EXPECT_THROW(SavePunchRecords(*db, {record(1, 2024, 1, 2, 8, 0, 1), "first bad record"}, o), Cancelled);

    // The consolidation fails: the database has lost a table.
    db->exec("DROP TABLE MULTIM");
    // With MULTIM dropped, the consolidation fails with DbError. This run has an unknown enrol 98
    // besides its bad record.
    EXPECT_THROW(
        save({record(1, 2024, 1, 2, 8, 0, 1), "second bad record", record(1, 2024, 1, 2, 9, 0, 98)}), data::DbError);

    // Neither store keeps a punch, yet the rejected records of both runs are in the operation log.
    EXPECT_EQ(count("ONETIM"), 0) << "nothing of either store is kept";
    const QString log = operationLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[出入记录first bad record]不正确!")));
    EXPECT_TRUE(log.contains(QStringLiteral("[出入记录second bad record]不正确!")));
    EXPECT_TRUE(log.contains(QStringLiteral("登记号码00000098")));
}

TEST_P(PunchStoreTest, EmptyListLogsOnlyTheSeparator)
{
    // An empty list stores nothing but still writes a log entry with the separator content.
    const auto r = save({});
    EXPECT_EQ(r.stored, 0);
    EXPECT_TRUE(operationLog().contains(QStringLiteral("日志内容: ------------------------------")));
}

HORALOG_DB_TEST_SUITE(PunchStoreTest);

} // namespace
