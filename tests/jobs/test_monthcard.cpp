// The month punch card built in ONEDAY, on both databases.
#include "jobfixture.h"

#include "jobs/monthcard.h"

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;

namespace {

Date jan(unsigned d)
{
    return Date::fromYmd(2024, 1, d);
}

// A progress that runs a hook when a phase begins and can cancel a phase.
class HookProgress : public Progress {
public:
    std::function<void(const std::string&)> onBegin;
    std::string cancelIn; // caption of the phase whose steps answer false
    std::vector<std::string> phases;

    void begin(const std::string& caption, long long) override
    {
        phases.push_back(caption);
        m_phase = caption;
        if (onBegin)
            onBegin(caption);
    }
    bool step(long long) override { return cancelIn.empty() || m_phase != cancelIn; }
    void end() override { }

private:
    std::string m_phase;
};

class MonthCardTest : public test::JobTest {
protected:
    void addRule002()
    {
        const std::string rule = db->dialect().ident("RULE");
        db->execute("CREATE TEMPORARY TABLE rule_copy AS SELECT * FROM " + rule + " WHERE RULEID='001'");
        db->execute("UPDATE rule_copy SET RULEID='002'");
        db->execute("INSERT INTO " + rule + " SELECT * FROM rule_copy");
        db->execute("DROP TABLE rule_copy");
        db->execute("UPDATE " + rule + " SET IsWithMacNo=? WHERE RULEID='002'", {true});
        db->execute("UPDATE " + rule + " SET IsWithMacNo=? WHERE RULEID='001'", {false});
    }

    void punch(const std::string& emp, Date day, const std::string& time, int device)
    {
        db->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?)",
            {data::text(emp), day, data::text(time), data::integer(device)});
    }

    // ONEDAY's rows: work number -> the 31 day texts.
    std::map<std::string, std::vector<std::string>> card()
    {
        std::map<std::string, std::vector<std::string>> out;
        auto st = db->query("SELECT * FROM ONEDAY");
        while (st->next()) {
            auto& days = out[st->text(st->requireColumn("ONEEMP"))];
            EXPECT_TRUE(days.empty()) << "one row per employee";
            for (int d = 1; d <= 31; ++d) {
                char col[4];
                std::snprintf(col, sizeof col, "D%02d", d);
                const int c = st->requireColumn(col);
                days.push_back(st->isNull(c) ? std::string() : st->text(c));
            }
        }
        return out;
    }
};

TEST_P(MonthCardTest, PunchTextsAndLinesPerDay)
{
    if (!db)
        GTEST_SKIP();
    addRule002();
    addEmployee("E1", "00000001", "01");
    addEmployee("E2", "00000002", "01");
    db->execute("UPDATE EMPLOYEE SET EMPATT='002' WHERE EMPLID='E1'");
    // E1 (with device numbers): two punches on the 1st, four on the 2nd,
    // given out of time order.
    punch("E1", jan(1), "17:30", 0);
    punch("E1", jan(1), "08:01", 3);
    punch("E1", jan(2), "08:01", 0);
    punch("E1", jan(2), "12:00", 3);
    punch("E1", jan(2), "13:00", 12);
    punch("E1", jan(2), "18:02", 3);
    // E2 (plain times) on the 2nd and the last day.
    punch("E2", jan(2), "09:00", 4);
    punch("E2", jan(31), "07:59", 0);
    // Outside the range.
    punch("E1", Date::fromYmd(2024, 2, 1), "08:00", 1);

    HookProgress progress;
    const auto r = BuildMonthCard(*db, jan(1), jan(31), &progress);
    EXPECT_EQ(r.employees, 2);
    EXPECT_EQ(r.punches, 8);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(progress.phases.front(), "正在生成月卡报表数据");
    EXPECT_EQ(progress.phases.back(), "正在提交数据...");

    const auto c = card();
    ASSERT_EQ(c.size(), 2u);
    const auto& e1 = c.at("E1");
    EXPECT_EQ(e1[0], "08:01(3)\r\n17:30(*)");
    EXPECT_EQ(e1[1], "08:01(*)\r\n12:00(3)\r\n13:00(12)\r\n18:02(3)");
    EXPECT_EQ(e1[2], "") << "a day without punches stays empty";
    EXPECT_EQ(e1[0].find("\r\n\r\n"), std::string::npos);
    const auto& e2 = c.at("E2");
    EXPECT_EQ(e2[0], "");
    EXPECT_EQ(e2[1], "09:00");
    EXPECT_EQ(e2[30], "07:59");

    // A second card replaces the first.
    BuildMonthCard(*db, jan(2), jan(2));
    const auto again = card();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.at("E1")[0], "");
    EXPECT_EQ(again.at("E2")[1], "09:00");
}

TEST_P(MonthCardTest, EveryEmployeeKeepsToTheirOwnRow)
{
    if (!db)
        GTEST_SKIP();
    addRule002();
    for (const char* e : {"A1", "A2", "A3"}) {
        addEmployee(e, std::string("0000000") + e[1], "01");
        db->execute("UPDATE EMPLOYEE SET EMPATT='002' WHERE EMPLID=?", {data::text(e)});
    }
    // A1 has the same minute from two devices: one distinct time in the row
    // plan, two punches on the card.
    punch("A1", jan(5), "08:00", 1);
    punch("A1", jan(5), "08:00", 2);
    punch("A2", jan(5), "08:10", 1);
    punch("A2", jan(6), "08:11", 1);
    punch("A3", jan(5), "08:20", 1);

    // A punch of an employee unknown to the personnel file, stored as the
    // card begins: it gets a row of its own, the others keep theirs.
    HookProgress progress;
    progress.onBegin = [&](const std::string& caption) {
        if (caption == "正在生成月卡报表数据")
            punch("A0", jan(5), "07:00", 1);
    };
    const auto r = BuildMonthCard(*db, jan(1), jan(31), &progress);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(r.employees, 4);
    EXPECT_EQ(r.punches, 6);

    const auto c = card();
    EXPECT_EQ(c.at("A0")[4], "07:00");
    EXPECT_EQ(c.at("A1")[4], "08:00(1)\r\n08:00(2)");
    EXPECT_EQ(c.at("A2")[4], "08:10(1)");
    EXPECT_EQ(c.at("A2")[5], "08:11(1)");
    EXPECT_EQ(c.at("A3")[4], "08:20(1)");
    EXPECT_EQ(c.at("A3")[5], "");
}

TEST_P(MonthCardTest, RangeThatRepeatsADayOfTheMonthIsRefused)
{
    if (!db)
        GTEST_SKIP();
    addEmployee("E1", "00000001", "01");
    punch("E1", jan(15), "08:00", 1);
    BuildMonthCard(*db, jan(1), jan(31));
    ASSERT_EQ(count("ONEDAY"), 1);
    db->execute("DELETE FROM ONETIM");

    struct Case {
        Date from, to;
        bool refused;
    };
    const Case cases[] = {
        {jan(1), jan(31), false},
        {jan(15), Date::fromYmd(2024, 2, 14), false},
        {jan(15), Date::fromYmd(2024, 2, 15), true}, // the 15th twice
        {jan(31), Date::fromYmd(2024, 2, 29), false}, // no day twice, though a month on
        {jan(30), Date::fromYmd(2024, 3, 1), true},
        {jan(1), Date::fromYmd(2024, 12, 31), true},
        {jan(10), jan(9), true}, // the end before the start
        {jan(10), jan(10), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RangeRepeatsDayOfMonth(c.from, c.to), c.refused && c.from <= c.to)
            << c.from.toString() << " " << c.to.toString();
        if (c.refused) {
            EXPECT_THROW(BuildMonthCard(*db, c.from, c.to), std::invalid_argument)
                << c.from.toString() << " " << c.to.toString();
            EXPECT_EQ(count("ONEDAY"), 1) << "a refused range keeps the old card";
        }
    }
}

TEST_P(MonthCardTest, FailureLeavesTheOldCard)
{
    if (!db)
        GTEST_SKIP();
    addEmployee("E1", "00000001", "01");
    addEmployee("E2", "00000002", "01");
    punch("E1", jan(3), "08:00", 1);
    BuildMonthCard(*db, jan(1), jan(31));
    ASSERT_EQ(card().at("E1")[2], "08:00");

    punch("E2", jan(4), "09:00", 1);
    for (const char* phase : {"正在生成月卡报表数据", "正在提交数据..."}) {
        HookProgress progress;
        progress.cancelIn = phase;
        EXPECT_THROW(BuildMonthCard(*db, jan(1), jan(31), &progress), Cancelled) << phase;
        const auto c = card();
        ASSERT_EQ(c.size(), 1u) << phase;
        EXPECT_EQ(c.at("E1")[2], "08:00") << phase;
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    // And the next build goes through.
    BuildMonthCard(*db, jan(1), jan(31));
    EXPECT_EQ(card().size(), 2u);
}

HORALOG_DB_TEST_SUITE(MonthCardTest);

} // namespace
