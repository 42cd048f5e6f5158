/*
 * Tests TFileLog, which appends records under the home folder into per-day files,
 * Log/<date>/Log.Txt for the operator log and DbBak/<date>/DataLog.Txt for the data log, and the
 * parser that reads them back for the viewer. A record is a line of 30 dashes followed by labelled
 * lines for type, time, the operator when one is set, and content; formatRecord builds this text,
 * and an injected clock fixes the date and time. The tests cover folder creation on first write,
 * the silent drop when no folder can be made, whole records under concurrent writers, the global
 * logger holder, and how parseLogText turns the text into rows and a list of types.
 */
#include "settings/filelog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <thread>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace horalog::settings {
// Prints the four LogRecord fields so a failed list comparison shows readable rows.
inline void PrintTo(const LogRecord& r, std::ostream* os)
{
    *os << "{" << r.logType.toStdString() << " | " << r.logTime.toStdString() << " | " << r.logText.toStdString()
        << " | " << r.logUser.toStdString() << "}";
}
} // namespace horalog::settings

namespace {

using namespace horalog::settings;
using namespace horalog::settings;

// The fixed time handed to TFileLog as its clock, so the dates in file names and the times in
// records are known in advance.
const QDateTime kNow(QDate(2026, 12, 13), QTime(8, 5, 9));

class FileLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath());
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/log-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        m_home = m_dir->path() + u'/';
    }

    QString readText(const QString& fileName) const
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

TEST_F(FileLogTest, RecordFormat)
{
    struct Case {
        const char* name;
        QString type;
        QString user;
        QString text;
        QString expected;
    };
    const QString line = QString(30, u'-') + u'\n';
    // The type is trimmed and a blank one becomes No; the operator line appears only for a
    // non-empty user; the content is kept verbatim, spaces and newlines included.
    const Case cases[] = {
        {"with operator", QStringLiteral("数据采集"), "admin", QStringLiteral("0012026121308050900000001"),
            line
                + QStringLiteral("日志类型: 数据采集\n日志时间: 2026-12-13 08:05:09\n操作员: admin\n"
                                 "日志内容: 0012026121308050900000001\n")},
        {"without operator", "begin", "", "x",
            line + QStringLiteral("日志类型: begin\n日志时间: 2026-12-13 08:05:09\n日志内容: x\n")},
        {"empty type", "  ", "", "y",
            line + QStringLiteral("日志类型: No\n日志时间: 2026-12-13 08:05:09\n日志内容: y\n")},
        {"type trimmed, text kept", QStringLiteral(" 在线检测 "), "op", "  two\nlines ",
            line
                + QStringLiteral("日志类型: 在线检测\n日志时间: 2026-12-13 08:05:09\n操作员: op\n"
                                 "日志内容:   two\nlines \n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFileLog::formatRecord(c.type, kNow, c.user, c.text), c.expected) << c.name;
}

TEST_F(FileLogTest, FirstRecordOfADayCreatesItsFolderAndFile)
{
    // The second constructor argument is the clock; nothing is created until the first write.
    TFileLog log(m_home, [] { return kNow; });
    const QString opLog = m_home + "Log/2026-12-13/Log.Txt";
    const QString dataLog = m_home + "DbBak/2026-12-13/DataLog.Txt";
    EXPECT_EQ(TFileLog::logFileName(m_home, kNow.date()), opLog);
    EXPECT_EQ(TFileLog::dataLogFileName(m_home, kNow.date()), dataLog);
    EXPECT_FALSE(QFileInfo::exists(m_home + "Log"));

    log.WriteLog(QStringLiteral("数据分析"), "first");
    // setUserName affects only later records: the first has no operator line, while the second and
    // the data-log record carry admin.
    log.setUserName("admin");
    log.WriteLog(QStringLiteral("数据分析"), "second");
    log.WriteDataLog(QStringLiteral("数据采集"), "raw");

    EXPECT_EQ(readText(opLog),
        TFileLog::formatRecord(QStringLiteral("数据分析"), kNow, "", "first")
            + TFileLog::formatRecord(QStringLiteral("数据分析"), kNow, "admin", "second"));
    EXPECT_EQ(readText(dataLog), TFileLog::formatRecord(QStringLiteral("数据采集"), kNow, "admin", "raw"));
    EXPECT_EQ(log.userName(), QString("admin"));
}

TEST_F(FileLogTest, UnwritableLogIsDroppedSilently)
{
    // "Log" is a file, so no day folder can be made below it.
    QFile blocker(m_home + "Log");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFileLog log(m_home, [] { return kNow; });
    // The operator-log write fails without any error and Log stays a file; the data log under
    // DbBak is still written.
    log.WriteLog("x", "lost");
    log.WriteDataLog("x", "kept");
    EXPECT_TRUE(QFileInfo(m_home + "Log").isFile());
    EXPECT_TRUE(QFileInfo::exists(TFileLog::dataLogFileName(m_home, kNow.date())));
}

// Four threads each write 200 records of three content lines; the check after joining requires
// that no two records interleave.
TEST_F(FileLogTest, ConcurrentWritersKeepRecordsWhole)
{
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    // This logger uses the real clock, so the file is chosen by the current date.
    TFileLog log(m_home);
    log.setUserName("admin");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kRecords; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                log.WriteLog("T" + QString::number(t), id + "\nsecond line " + id + "\nthird line " + id);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Every record is its separator plus exactly its own lines, in one piece.
    const QString text = readText(TFileLog::logFileName(m_home, QDate::currentDate()))
        + readText(TFileLog::logFileName(m_home, QDate::currentDate().addDays(-1)));
    // Splitting on the separator gives one chunk per record, 4 × 200 = 800 in all.
    QStringList chunks = text.split(QString(30, u'-') + u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(chunks.size(), kThreads * kRecords);
    QSet<QString> seen;
    for (const QString& chunk : chunks) {
        const QStringList lines = chunk.split(u'\n');
        ASSERT_EQ(lines.size(), 7) << chunk.toStdString(); // 6 lines and the final break
        // lines[3] is the content line; an id such as "2-17" is checked against the type T2, taken
        // from the part before the dash.
        const QString id = lines[3].mid(QStringLiteral("日志内容: ").size());
        EXPECT_EQ(lines[0], QStringLiteral("日志类型: T") + id.left(id.indexOf(u'-')));
        EXPECT_EQ(lines[2], QStringLiteral("操作员: admin"));
        EXPECT_EQ(lines[4], "second line " + id);
        EXPECT_EQ(lines[5], "third line " + id);
        EXPECT_TRUE(lines[6].isEmpty());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), kThreads * kRecords);
}

TEST_F(FileLogTest, GlobalLoggerIsNeverNull)
{
    // After setLogger(nullptr) logger() still returns an object, and writing through it creates no
    // files.
    setLogger(nullptr);
    ASSERT_NE(logger(), nullptr);
    logger()->WriteLog("x", "dropped before login");
    EXPECT_FALSE(QFileInfo::exists(m_home + "Log"));

    auto fileLog = std::make_shared<TFileLog>(m_home, [] { return kNow; });
    fileLog->setUserName("admin");
    setLogger(fileLog);
    logger()->WriteLog(QStringLiteral("人事导入"), "ok");
    EXPECT_EQ(loadLogFile(TFileLog::logFileName(m_home, kNow.date())).records.size(), 1);

    // logger() hands out a shared pointer, so a caller holding it keeps that TFileLog alive and
    // writing after it has been replaced.
    const auto held = logger();
    setLogger(nullptr);
    held->WriteLog(QStringLiteral("人事导入"), "still alive"); // the holder keeps it
    EXPECT_EQ(loadLogFile(TFileLog::logFileName(m_home, kNow.date())).records.size(), 2);
    EXPECT_NE(logger(), held);
}

// Only records with an operator and non-empty content become rows, a record without one is
// overwritten by the next, and content keeps just its first line. A value is the trimmed text
// after the first colon, CRLF endings are accepted, and types are listed in order of first
// appearance.
TEST(LogParser, RowsAsTheViewerShowsThem)
{
    const QString sep = QString(30, u'-');
    struct Case {
        const char* name;
        QString text;
        QList<LogRecord> rows;
        QStringList types;
    };
    const Case cases[] = {
        {"empty file", "", {}, {}},
        {"one complete record",
            sep
                + QStringLiteral(
                    "\n日志类型: 在线检测\n日志时间: 2026-12-13 08:05:09\n操作员: admin\n日志内容: 设备 1 连接成功\n"),
            {{QStringLiteral("在线检测"), "2026-12-13 08:05:09", QStringLiteral("设备 1 连接成功"), "admin"}},
            {QStringLiteral("在线检测")}},
        {"record without operator never shows",
            sep + QStringLiteral("\n日志类型: begin\n日志时间: 2026-12-13 08:05:09\n日志内容: x\n"), {}, {}},
        {"only the first line of a long content",
            sep
                + QStringLiteral(
                    "\n日志类型: Temp\n日志时间: 2026-12-13 08:05:09\n操作员: op\n日志内容: first\nsecond\nthird\n"),
            {{"Temp", "2026-12-13 08:05:09", "first", "op"}}, {"Temp"}},
        {"a record without operator is overwritten by the next",
            sep + QStringLiteral("\n日志类型: A\n日志时间: 2026-12-13 08:00:00\n日志内容: lost\n") + sep
                + QStringLiteral("\n日志类型: B\n日志时间: 2026-12-13 09:00:00\n操作员: op\n日志内容: shown\n"),
            {{"B", "2026-12-13 09:00:00", "shown", "op"}}, {"B"}},
        {"types in order of first appearance, CRLF lines",
            QStringLiteral("日志类型: B\r\n日志时间: t1\r\n操作员: u\r\n日志内容: 1\r\n"
                           "日志类型: A\r\n日志时间: t2\r\n操作员: u\r\n日志内容: 2\r\n"
                           "日志类型: B\r\n日志时间: t3\r\n操作员: u\r\n日志内容: 3\r\n"),
            {{"B", "t1", "1", "u"}, {"A", "t2", "2", "u"}, {"B", "t3", "3", "u"}}, {"B", "A"}},
        {"empty content never completes a row", QStringLiteral("日志类型: A\n日志时间: t\n操作员: u\n日志内容: \n"), {},
            {}},
        {"a value is the text after the first colon",
            QStringLiteral("日志类型:  A:B \n日志时间: 08:05:09\n操作员: u\n日志内容: x: y\n"),
            {{"A:B", "08:05:09", "x: y", "u"}}, {"A:B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogDay day = parseLogText(c.text);
        EXPECT_EQ(day.records, c.rows);
        EXPECT_EQ(day.logTypes, c.types);
    }
}

TEST(LogParser, ReadsBackWhatTheLoggerWrote)
{
    // Round trip: the empty type is written as No and read back as No, the record without a user
    // is hidden, and the two-line content keeps only a.
    const QString text = TFileLog::formatRecord("", kNow, "admin", "a\nb")
        + TFileLog::formatRecord(QStringLiteral("数据采集"), kNow, "", "hidden")
        + TFileLog::formatRecord(QStringLiteral("数据采集"), kNow, "admin", "c");
    const LogDay day = parseLogText(text);
    const QList<LogRecord> expected = {
        {"No", "2026-12-13 08:05:09", "a", "admin"},
        {QStringLiteral("数据采集"), "2026-12-13 08:05:09", "c", "admin"},
    };
    EXPECT_EQ(day.records, expected);
    EXPECT_EQ(day.logTypes, (QStringList{"No", QStringLiteral("数据采集")}));
    // A missing file gives no records instead of failing.
    EXPECT_TRUE(loadLogFile("/nonexistent/Log.Txt").records.isEmpty());
}

} // namespace
