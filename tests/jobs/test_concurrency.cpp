// Write jobs started at the same time on their own connections, as two
// operators (or the desktop and a script) start them: each waits for the
// other and all of them succeed, leaving what running them one after the
// other leaves. On both databases.
#include "jobfixture.h"

#include "jobs/analysis.h"
#include "jobs/punchstore.h"

#include <cstdio>
#include <latch>
#include <mutex>
#include <thread>

using namespace horalog;
using namespace horalog::jobs;
using engine::Date;

namespace {

// 120 employees give 120 × 29 = 3480 February day rows and 120 × 31 × 4 = 14880 January punches.
constexpr int kEmployees = 120;

// Work numbers C0001 to C0120, zero-padded to four digits.
std::string employeeId(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "C%04d", i);
    return id;
}

class ConcurrencyTest : public test::JobTest {
protected:
    void SetUp() override
    {
        test::JobTest::SetUp();
        if (!db)
            return;
        // Employees and February punches are committed in one transaction before any job starts,
        // so every connection sees them.
        data::Transaction tx(*db);
        for (int i = 1; i <= kEmployees; ++i) {
            char card[16];
            std::snprintf(card, sizeof card, "%08d", i);
            // Odd numbers go to department 01 and even ones to 0101; the card is the number padded
            // to eight digits.
            addEmployee(employeeId(i), card, i % 2 ? "01" : "0101");
        }
        // February's punches are there before the jobs start.
        auto w = db->bulkWriter("ONETIM", {"ONEEMP", "ONEDAT", "ONETIM", "ONESTA", "ONEDEV"});
        for (int i = 1; i <= kEmployees; ++i) {
            for (unsigned d = 1; d <= 29; ++d)
                for (const char* t : {"07:52", "12:03", "13:26", "17:41"}) {
                    w->setText(0, employeeId(i));
                    w->setDate(1, Date::fromYmd(2024, 2, d));
                    w->setText(2, t);
                    w->setText(3, "0");
                    w->setInt(4, 1);
                    w->endRow();
                }
        }
        w->finish();
        tx.commit();
        // January's punches come in through the import.
        for (int i = 1; i <= kEmployees; ++i)
            for (int d = 1; d <= 31; ++d)
                for (int hm : {750, 1201, 1329, 1738}) {
                    char r[40];
                    // Each import record packs the day, the time as hhmm and the card number into
                    // one fixed-width line.
                    std::snprintf(r, sizeof r, "001202401%02d%04d000%08d", d, hm, i);
                    records.emplace_back(r);
                }
    }

    // February analysed in its own period, created by whichever run comes first.
    AnalysisResult analyse(data::Connection& c)
    {
        AnalysisOptions o;
        o.from = Date::fromYmd(2024, 2, 1);
        o.to = Date::fromYmd(2024, 2, 29);
        // Every analysis calls Period::ensure on its own connection; the test expects a single
        // 202402 period row afterwards.
        o.period = data::Period::ensure(c, "202402");
        o.operatorName = QStringLiteral("admin");
        return RunAnalysis(c, o);
    }
    SaveResult import(data::Connection& c)
    {
        PunchStoreOptions o;
        o.period = period;
        o.operatorName = QStringLiteral("admin");
        return SavePunchRecords(c, records, o);
    }

    std::string rows(const std::string& sql)
    {
        std::string out;
        auto st = db->query(sql);
        while (st->next()) {
            for (int i = 0; i < st->columnCount(); ++i)
                out += (st->isNull(i) ? std::string("<null>") : st->text(i)) + "|";
            out += "\n";
        }
        return out;
    }
    // A text dump of the four tables the jobs write, in a fixed order, to compare runs.
    std::string state()
    {
        return rows("SELECT * FROM DAYREP ORDER BY DAYEMP, DAYDAT")
            + rows("SELECT * FROM MULTIM ORDER BY MULEMP, MULDAT")
            + rows("SELECT ONEEMP, ONEDAT, ONETIM, ONESTA, ONEDEV FROM ONETIM ORDER BY ONEEMP, ONEDAT, ONETIM")
            + rows("SELECT * FROM PERIOD ORDER BY PERMON");
    }

    std::vector<std::string> records;
};

TEST_P(ConcurrencyTest, AnalysesAndAnImportAtOnceAllSucceed)
{
    // Each thread opens its connection first and then waits here, so the three jobs start
    // together.
    std::latch start(3);
    std::mutex m;
    std::vector<std::string> failures;
    auto job = [&](const char* name, const std::function<void(data::Connection&)>& work) {
        // name and work are copied into the thread because the std::function argument ends with
        // the job call while the thread still runs.
        return std::thread([&, name, work] {
            try {
                auto c = reopen();
                start.arrive_and_wait();
                work(*c);
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                failures.push_back(std::string(name) + ": " + e.what());
            } catch (...) {
                std::lock_guard lock(m);
                failures.push_back(std::string(name) + ": cancelled");
            }
        });
    };
    AnalysisResult first, second;
    SaveResult imported;
    std::thread a = job("first analysis", [&](data::Connection& c) { first = analyse(c); });
    std::thread i = job("import", [&](data::Connection& c) { imported = import(c); });
    std::thread b = job("second analysis", [&](data::Connection& c) { second = analyse(c); });
    a.join();
    i.join();
    b.join();
    for (const auto& f : failures)
        ADD_FAILURE() << f;
    ASSERT_TRUE(failures.empty());
    EXPECT_TRUE(first.ok) << first.message.toStdString();
    EXPECT_TRUE(second.ok) << second.message.toStdString();
    EXPECT_EQ(first.rows, kEmployees * 29);
    EXPECT_EQ(second.rows, kEmployees * 29);
    // Every January punch is stored, and MULTIM gets one row per employee and day, 120 × 31.
    EXPECT_EQ(imported.stored, kEmployees * 31 * 4);
    EXPECT_EQ(count("DAYREP"), kEmployees * 29);
    EXPECT_EQ(count("MULTIM"), kEmployees * 31);
    EXPECT_EQ(count("PERIOD", "PERMON='202402'"), 1);

    // The same jobs one after the other change nothing more.
    const std::string together = state();
    analyse(*db);
    EXPECT_EQ(import(*db).stored, 0);
    analyse(*db);
    EXPECT_EQ(state(), together);
}

HORALOG_DB_TEST_SUITE(ConcurrencyTest);

} // namespace
