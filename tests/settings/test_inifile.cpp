/*
 * Checks IniFile against real files in a fresh temporary folder for each test. Each test writes
 * raw bytes with writeRaw, opens IniFile on them, reads or writes through it, and compares what
 * reaches the disk with readRaw. The cases cover defaults for missing or damaged files, typed
 * reads, letter case in names, text encodings, keeping layout and order on writes, refused values,
 * deletion, merging with other objects' writes, deferred flushing, atomic replacement, failed
 * writes and threads writing at once.
 */
#include "settings/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <thread>
#include <vector>

// Declared inside Qt's namespace so that googletest's lookup for QString finds this printer, and
// failing comparisons show the text in quotes instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using horalog::settings::IniFile;

class IniFileTest : public ::testing::Test {
protected:
    // The base folder comes from HORALOG_TEST_DIR, or else the system temp folder, and is created
    // if absent. The XXXXXX template gives each test its own folder, which is removed when m_dir
    // is destroyed. m_file is only a path; no test.ini exists until a test writes one.
    void SetUp() override
    {
        const QString base = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath());
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/ini-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        m_file = m_dir->filePath(QStringLiteral("test.ini"));
    }

    // Truncate makes shorter content fully replace longer content. An ASSERT inside this void
    // helper returns only from the helper, not from the test.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw() const
    {
        QFile file(m_file);
        // A missing file reads as empty, so comparisons against expected bytes fail cleanly
        // instead of stopping the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    // Opening a file that does not exist must not create it (checked last), and every read returns
    // the default passed in.
    const IniFile ini(m_file);
    EXPECT_EQ(ini.readString("login", "Lang", "CHS"), QString("CHS"));
    EXPECT_EQ(ini.readInt("login", "SkinIndex", 1), 1);
    EXPECT_TRUE(ini.readBool("login", "MultiSheet", true));
    EXPECT_FALSE(ini.sectionExists("login"));
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_FALSE(QFile::exists(m_file));
}

TEST_F(IniFileTest, BrokenFileGivesDefaultsAndKeepsItsLines)
{
    // Only the [Good] header and its Key line are valid here; the rest are control bytes, invalid
    // UTF-8, a key before any section, an unclosed header, an empty header, an empty key and a
    // line without '='.
    const QByteArray broken("\x01\x02garbage\xff\xfe\n"
                            "Orphan=before any section\n"
                            "[unterminated\n"
                            "[]\n"
                            "=no key\n"
                            "no equals sign\n"
                            "[Good]\n"
                            "Key=value\n"
                            "\n");
    writeRaw(broken);
    IniFile ini(m_file);
    EXPECT_EQ(ini.readString("Good", "Key"), QString("value"));
    // Neither the orphan line nor the unclosed header can be reached by a name.
    EXPECT_EQ(ini.readString("", "Orphan", "default"), QString("default"));
    EXPECT_EQ(ini.readString("unterminated", "no key", "default"), QString("default"));
    EXPECT_EQ(ini.sections(), QStringList{"Good"});

    ASSERT_TRUE(ini.writeString("Good", "Added", "1"));
    const QByteArray after = readRaw();
    // Every line that was there is still there; only the new key was added.
    for (const QByteArray& line : broken.split('\n')) {
        if (!line.isEmpty() && !line.contains("garbage")) {
            EXPECT_TRUE(after.contains(line + '\n')) << line.constData();
        }
    }
    // The added key lands directly after the last key of its section.
    EXPECT_TRUE(after.contains("Key=value\nAdded=1\n"));
}

TEST_F(IniFileTest, TypedReads)
{
    // expectedBool is 1 or 0 for a true or false reading. -1 means the text is not a boolean, so
    // readBool must return whichever default it is given; both defaults are tried.
    struct Case {
        const char* text;
        int expectedInt; // default 99
        int expectedBool; // default: -1 means "the default came back"
    };
    // The expected results include: " 7 " is trimmed, "0x1F" and "$10" are read as hexadecimal
    // integers but not as booleans, "true" and "No" are booleans but not integers, "12abc" is
    // refused whole, and the quotes around "5" are dropped.
    const Case cases[] = {
        {"42", 42, 1},
        {" 7 ", 7, 1},
        {"-3", -3, 1},
        {"0", 0, 0},
        {"0x1F", 31, -1},
        {"$10", 16, -1},
        {"abc", 99, -1},
        {"", 99, -1},
        {"12abc", 99, -1},
        {"true", 99, 1},
        {"No", 99, 0},
        {"\"5\"", 5, 1},
    };
    QByteArray content("[S]\n");
    // Each case gets its own key, K0 to K11, from its index.
    for (size_t i = 0; i < std::size(cases); ++i)
        content += "K" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
    writeRaw(content);
    const IniFile ini(m_file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString key = "K" + QString::number(i);
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(ini.readInt("S", key, 99), cases[i].expectedInt);
        if (cases[i].expectedBool < 0) {
            EXPECT_TRUE(ini.readBool("S", key, true));
            EXPECT_FALSE(ini.readBool("S", key, false));
        } else {
            // The default passed is the opposite of the expected result, so falling back to the
            // default fails. For example, "0" has expectedBool 0, so it is read with default true
            // and must give false.
            EXPECT_EQ(ini.readBool("S", key, cases[i].expectedBool == 0), cases[i].expectedBool == 1);
        }
    }
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreLetterCase)
{
    // The section header is upper case and the '=' has spaces around it, unlike the names used in
    // the calls below.
    writeRaw("[LOGIN]\nskinindex = 3\n");
    IniFile ini(m_file);
    EXPECT_EQ(ini.readInt("login", "SkinIndex", 1), 3);
    EXPECT_TRUE(ini.sectionExists("Login"));
    EXPECT_TRUE(ini.valueExists("login", "SKININDEX"));

    // The key keeps its spelling from the file, but the spaces around '=' are not kept when the
    // line is rewritten.
    ASSERT_TRUE(ini.writeInt("Login", "SKININDEX", 4));
    // The existing line is changed in place, spelled as the file spells it.
    EXPECT_EQ(readRaw(), QByteArray("[LOGIN]\nskinindex=4\n"));
}

TEST_F(IniFileTest, ChineseTextsRoundTripAsUtf8)
{
    {
        IniFile ini(m_file);
        ASSERT_TRUE(ini.writeString("报表", "标题", "考勤管理系统"));
        ASSERT_TRUE(ini.writeString("Login", "FontName", "宋体"));
    }
    const QByteArray raw = readRaw();
    EXPECT_TRUE(raw.contains(QStringLiteral("[报表]\n标题=考勤管理系统\n").toUtf8()));
    const IniFile again(m_file);
    EXPECT_EQ(again.readString("报表", "标题"), QStringLiteral("考勤管理系统"));
    EXPECT_EQ(again.readString("login", "fontname"), QStringLiteral("宋体"));
}

TEST_F(IniFileTest, ReadsUtf8BomAndOlderChineseCodePage)
{
    // A leading UTF-8 byte-order mark must not become part of the first section name.
    writeRaw(QByteArray("\xEF\xBB\xBF[Message]\nA=") + QStringLiteral("中文").toUtf8() + "\n");
    EXPECT_EQ(IniFile(m_file).readString("Message", "A"), QStringLiteral("中文"));
    // "中文" in the GBK code page of files written by older installations.
    writeRaw("[Message]\nA=\xd6\xd0\xce\xc4\r\n");
    EXPECT_EQ(IniFile(m_file).readString("Message", "A"), QStringLiteral("中文"));
    // One stray byte in a UTF-8 file spoils only its own line.
    writeRaw("[Message]\nA=" + QStringLiteral("考勤").toUtf8() + "\nB=\xff\n");
    EXPECT_EQ(IniFile(m_file).readString("Message", "A"), QStringLiteral("考勤"));
}

TEST_F(IniFileTest, WritesKeepOtherContentAndOrder)
{
    writeRaw("; settings\n"
             "[A]\n"
             "x = 1\n"
             "\n"
             "[B]\n"
             "y=2\n"
             "z=3\n"
             "\n"
             "; comment of C\n"
             "[C]\n"
             "w=4\n");
    IniFile ini(m_file);
    // Lower-case "b" finds [B], and y is changed in its own place.
    ASSERT_TRUE(ini.writeString("b", "Y", "20"));
    // The new key goes after z, the last key of [B], and before the blank line and the comment
    // that belong to [C].
    ASSERT_TRUE(ini.writeString("B", "new", "5"));
    // A section that is not yet in the file is appended at the end.
    ASSERT_TRUE(ini.writeString("D", "v", "6"));
    EXPECT_EQ(readRaw(),
        QByteArray("; settings\n"
                   "[A]\n"
                   "x = 1\n"
                   "\n"
                   "[B]\n"
                   "y=20\n"
                   "z=3\n"
                   "new=5\n"
                   "\n"
                   "; comment of C\n"
                   "[C]\n"
                   "w=4\n"
                   "[D]\n"
                   "v=6\n"));
}

TEST_F(IniFileTest, ValuesReadBackExactlyOrAreRefused)
{
    IniFile ini(m_file);
    // The values cover surrounding blanks, quotes, '=', ';' and '#', an empty text and a bracketed
    // text. Each value gets its own key, made from its hash.
    const QString values[] = {"  leading and trailing  ", "\"quoted\"", "a=b;c#d", "", "[x]"};
    for (const QString& value : values)
        ASSERT_TRUE(ini.writeString("S", "K" + QString::number(qHash(value)), value));
    const IniFile again(m_file);
    for (const QString& value : values)
        EXPECT_EQ(again.readString("S", "K" + QString::number(qHash(value)), "default"), value);

    const QByteArray before = readRaw();
    // A line break in a value, '=' in a key, an empty section name and ']' in a section name are
    // each refused.
    EXPECT_FALSE(ini.writeString("S", "Broken", "two\nlines"));
    EXPECT_FALSE(ini.writeString("S", "a=b", "x"));
    EXPECT_FALSE(ini.writeString("", "k", "x"));
    EXPECT_FALSE(ini.writeString("S]", "k", "x"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    // None of the refused writes may touch the file.
    EXPECT_EQ(readRaw(), before);
}

TEST_F(IniFileTest, EraseSectionAndKey)
{
    // [Grid] and [grid] are one section: sections() lists it once under its first spelling, and
    // keys() joins a, b and d in file order.
    writeRaw("[Grid]\na=1\nb=2\n[Other]\nc=3\n[grid]\nd=4\n");
    IniFile ini(m_file);
    EXPECT_EQ(ini.sections(), (QStringList{"Grid", "Other"}));
    EXPECT_EQ(ini.keys("GRID"), (QStringList{"a", "b", "d"}));
    ASSERT_TRUE(ini.deleteKey("grid", "B"));
    EXPECT_EQ(readRaw(), QByteArray("[Grid]\na=1\n[Other]\nc=3\n[grid]\nd=4\n"));
    // Erasing the section removes both headers and all of their keys.
    ASSERT_TRUE(ini.eraseSection("GRID"));
    EXPECT_EQ(readRaw(), QByteArray("[Other]\nc=3\n"));
    EXPECT_FALSE(ini.sectionExists("Grid"));
}

TEST_F(IniFileTest, WritesMergeWithChangesOfOtherObjects)
{
    IniFile first(m_file);
    // Both objects load the file before either writes. Second's write must keep Period, so a write
    // has to merge with the current file rather than write out only its own loaded copy.
    IniFile second(m_file); // loaded before first writes
    ASSERT_TRUE(first.writeString("Login", "Period", "202612"));
    ASSERT_TRUE(second.writeString("Login", "DB", "1"));
    const IniFile check(m_file);
    EXPECT_EQ(check.readString("Login", "Period"), QString("202612"));
    EXPECT_EQ(check.readString("Login", "DB"), QString("1"));
}

TEST_F(IniFileTest, DeferredWritesReachTheFileOnFlush)
{
    IniFile ini(m_file);
    // With auto-flush off, writes stay in memory: they can be read back, but the file is not
    // created until flush().
    ini.setAutoFlush(false);
    ASSERT_TRUE(ini.writeInt("login", "ScreenWidth", 1920));
    ASSERT_TRUE(ini.writeInt("login", "ScreenHeight", 1080));
    EXPECT_EQ(ini.readInt("login", "ScreenWidth", 0), 1920);
    EXPECT_FALSE(QFile::exists(m_file));
    EXPECT_TRUE(ini.hasPendingChanges());
    ASSERT_TRUE(ini.flush());
    EXPECT_FALSE(ini.hasPendingChanges());
    // The section header keeps the spelling of its first write.
    EXPECT_EQ(readRaw(), QByteArray("[login]\nScreenWidth=1920\nScreenHeight=1080\n"));
}

TEST_F(IniFileTest, WriteReplacesTheFileAtomically)
{
    writeRaw("[S]\nold=1\n");
    // The inode and an open reader are captured on the old file before the write.
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(m_file).constData(), &before), 0);
    QFile reader(m_file);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    IniFile ini(m_file);
    ASSERT_TRUE(ini.writeString("S", "new", "2"));

    // A new file took the name; whoever still reads the old one sees it whole.
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(m_file).constData(), &after), 0);
    // A different inode shows that a new file replaced the name instead of the old one being
    // rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(reader.readAll(), QByteArray("[S]\nold=1\n"));
    EXPECT_EQ(readRaw(), QByteArray("[S]\nold=1\nnew=2\n"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"test.ini"});
}

TEST_F(IniFileTest, FailedWriteKeepsFileAndReportsIt)
{
    // The file's folder cannot exist: a plain file holds its name.
    const QString blocker = m_dir->filePath("blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The ini path lies under a plain file, so no folder for it can be created and every attempt
    // to write fails.
    IniFile ini(blocker + "/sys.ini");
    EXPECT_FALSE(ini.writeString("Login", "DB", "2"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    // The value stays readable in memory and is written by a later flush.
    EXPECT_EQ(ini.readString("Login", "DB"), QString("2"));
    EXPECT_TRUE(ini.hasPendingChanges());
}

// Four threads each make 25 writes, and each write uses a fresh IniFile. All 100 keys must
// survive, so no thread's replacement may drop another thread's key. Return values are not checked
// inside the threads; the final reads with default -1 catch any key that was lost.
TEST_F(IniFileTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kWrites; ++i) {
                IniFile ini(m_file);
                ini.writeInt("T" + QString::number(t), "K" + QString::number(i), i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const IniFile ini(m_file);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(ini.readInt("T" + QString::number(t), "K" + QString::number(i), -1), i);
}

} // namespace
