/*
 * Tests settings reading and writing against a fresh home folder per test: HomeTest makes a
 * QTemporaryDir under HORALOG_TEST_DIR, or the system temp path, and its helpers write or read
 * files there by name. The cases cover the login section of config.ini, with defaults on missing
 * or garbled input; login fields and PostgreSQL connection settings in sys.ini; the hashed
 * universal password; the alternate data file; and creating the home folder with its delivered
 * files. Section names match in any letter case, as the mixed spellings show, and each writer must
 * leave other sections and keys as they were. The HomeFolder tests resolve the home path from its
 * sources in a fixed order of precedence.
 */
#include "settings/appconfig.h"
#include "settings/homefolder.h"
#include "settings/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// PrintTo in Qt's namespace is found by argument-dependent lookup, so gtest prints QString values
// in failure messages as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace horalog::settings;
using namespace horalog::access;
using namespace horalog::settings;
using namespace horalog::access;

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString base = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath());
        QDir().mkpath(base);
        // The XXXXXX pattern gives each test its own folder, which is removed when m_dir is
        // destroyed; m_home ends with a slash so file names can be appended directly.
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/home-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        m_home = m_dir->path() + u'/';
    }

    // Truncate makes each call replace the whole file; a failed open fails the test through
    // ASSERT_TRUE, which works here because the helper returns void.
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(m_home + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(m_home + name);
        // A missing or unreadable file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

// Lists the fallback value of each Configuration field that LoadConfiguration fills from the login
// section.
void expectDefaults(const Configuration& c)
{
    const Configuration d;
    EXPECT_EQ(c.SkinIndex, 1);
    EXPECT_EQ(c.MultiSheet, 1);
    EXPECT_EQ(c.DefaultClass, 1);
    EXPECT_EQ(c.DefaultRest, 1);
    EXPECT_EQ(c.ScreenWidth, 0);
    EXPECT_EQ(c.ScreenHeight, 0);
    EXPECT_EQ(c.TopInc, 0);
    EXPECT_EQ(c.LeftInc, 0);
    EXPECT_EQ(c.Lang, QString("CHS"));
    EXPECT_EQ(c.CharSet, 1);
    EXPECT_EQ(c.FontName, QString());
    EXPECT_FALSE(c.OpenCustomReport);
    EXPECT_FALSE(c.CustomVersion);
    EXPECT_EQ(c.SysUpdatedVer, QString());
}

TEST_F(HomeTest, ConfigurationDefaultsWhenFileOrSectionIsMissing)
{
    expectDefaults(AppConfig(m_home).LoadConfiguration());
    // A file with only another section, and one with leading garbage bytes before an unclosed
    // "[login", both leave every field at its default.
    writeFile("config.ini", "[other]\nSkinIndex=4\nLang=EN\n");
    expectDefaults(AppConfig(m_home).LoadConfiguration());
    writeFile("config.ini", QByteArrayLiteral("\x00\xff\xfe garbage [login\nSkinIndex=4\n"));
    expectDefaults(AppConfig(m_home).LoadConfiguration());
}

TEST_F(HomeTest, ConfigurationReadsEveryKey)
{
    // The upper-case [LOGIN] still matches; every key is read, including a negative TopInc and a
    // non-ASCII FontName, which survives because the file is written as UTF-8.
    writeFile("config.ini",
        QStringLiteral("[LOGIN]\nSkinIndex=3\nMultiSheet=0\nDefaultClass=0\n"
                       "DefaultRest=0\nScreenWidth=1920\nScreenHeight=1080\n"
                       "TopInc=-20\nLeftInc=5\nLang=CHT\nCharSet=136\n"
                       "FontName=宋体\nOpenCustomReport=1\nCustomVersion=1\n"
                       "SysUpdatedVer=1.0.0.1\n")
            .toUtf8());
    const Configuration c = AppConfig(m_home).LoadConfiguration();
    EXPECT_EQ(c.SkinIndex, 3);
    EXPECT_EQ(c.MultiSheet, 0);
    EXPECT_EQ(c.DefaultClass, 0);
    EXPECT_EQ(c.DefaultRest, 0);
    EXPECT_EQ(c.ScreenWidth, 1920);
    EXPECT_EQ(c.ScreenHeight, 1080);
    EXPECT_EQ(c.TopInc, -20);
    EXPECT_EQ(c.LeftInc, 5);
    EXPECT_EQ(c.Lang, QString("CHT"));
    EXPECT_EQ(c.CharSet, 136);
    EXPECT_EQ(c.FontName, QStringLiteral("宋体"));
    EXPECT_TRUE(c.OpenCustomReport);
    EXPECT_TRUE(c.CustomVersion);
    EXPECT_EQ(c.SysUpdatedVer, QString("1.0.0.1"));
}

// Each writer touches only its own keys: SaveScreenLayout the four layout values,
// saveConfigurationWindow the window fields, saveSysUpdatedVer one key; the Extra section survives
// all three.
TEST_F(HomeTest, ConfigurationWritersKeepTheRest)
{
    writeFile("config.ini", "[login]\nSkinIndex=3\nLang=EN\n[Extra]\nkeep=me\n");
    const AppConfig config(m_home);
    ASSERT_TRUE(config.SaveScreenLayout(1280, 1024, 10, -1));
    Configuration c = config.LoadConfiguration();
    c.SkinIndex = 5;
    c.DefaultRest = 0;
    c.FontName = QStringLiteral("黑体");
    c.OpenCustomReport = true;
    // Lang is changed only in memory, to show that saveConfigurationWindow does not write it:
    // after reloading it is still EN.
    c.Lang = "changed but not a window setting";
    ASSERT_TRUE(config.saveConfigurationWindow(c));
    ASSERT_TRUE(config.saveSysUpdatedVer("1.0.0.2"));

    const Configuration after = config.LoadConfiguration();
    EXPECT_EQ(after.ScreenWidth, 1280);
    EXPECT_EQ(after.ScreenHeight, 1024);
    EXPECT_EQ(after.TopInc, 10);
    EXPECT_EQ(after.LeftInc, -1);
    EXPECT_EQ(after.SkinIndex, 5);
    EXPECT_EQ(after.DefaultRest, 0);
    EXPECT_EQ(after.FontName, QStringLiteral("黑体"));
    EXPECT_TRUE(after.OpenCustomReport);
    EXPECT_EQ(after.Lang, QString("EN"));
    EXPECT_EQ(after.SysUpdatedVer, QString("1.0.0.2"));
    const IniFile ini(m_home + "config.ini");
    // FontName is written to "Login": the same section as "login".
    EXPECT_EQ(ini.sections(), (QStringList{"login", "Extra"}));
    EXPECT_EQ(ini.readString("Extra", "keep"), QString("me"));
}

TEST_F(HomeTest, LoginSettingsWriteBackDatabaseKind)
{
    // Each case gives the sys.ini content and the DB value expected both from readLoginSettings
    // and in the file afterwards.
    struct Case {
        const char* name;
        QByteArray sysIni; // empty: no file
        const char* expectedDb;
    };
    const Case cases[] = {
        {"no file", {}, "1"},
        {"no DB key", "[Login]\nUserName=admin\n", "1"},
        {"empty DB", "[login]\nDB=\n", "1"},
        {"server database", "[LOGIN]\nDB=2\n", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing sys.ini first makes each case start from its own content only; an empty sysIni
        // leaves no file at all.
        QFile::remove(m_home + "sys.ini");
        if (!c.sysIni.isEmpty())
            writeFile("sys.ini", c.sysIni);
        const LoginSettings s = AppConfig(m_home).readLoginSettings();
        EXPECT_EQ(s.DB, QString(c.expectedDb));
        // readLoginSettings writes the resolved DB back, so even with no file or an empty key the
        // file then holds "1".
        EXPECT_EQ(IniFile(m_home + "sys.ini").readString("Login", "DB"), QString(c.expectedDb));
    }
    writeFile("sys.ini", "[Login]\nUserName=admin\nPeriod=202612\nLanguage=EN\nDB=1\n");
    const AppConfig config(m_home);
    const LoginSettings s = config.readLoginSettings();
    EXPECT_EQ(s.UserName, QString("admin"));
    EXPECT_EQ(s.Period, QString("202612"));
    EXPECT_EQ(s.Language, QString("EN"));
    // writeLoginPeriod changes Period alone; UserName, read again afterwards, is still admin.
    ASSERT_TRUE(config.writeLoginPeriod("202701"));
    EXPECT_EQ(config.readLoginSettings().Period, QString("202701"));
    EXPECT_EQ(config.readLoginSettings().UserName, QString("admin"));
}

// An empty stored Language is filled from the system locale: mainland Chinese gives CHS, Taiwan
// Chinese stays empty, English and German give EN; a stored value such as CHT is kept whatever the
// locale.
TEST_F(HomeTest, LoginLanguageFollowsTheSystemWhenEmpty)
{
    struct Case {
        const char* stored;
        QLocale system;
        const char* expected;
    };
    const Case cases[] = {
        {"", QLocale(QLocale::Chinese, QLocale::China), "CHS"},
        {"", QLocale(QLocale::Chinese, QLocale::Taiwan), ""},
        {"", QLocale(QLocale::English, QLocale::UnitedStates), "EN"},
        {"", QLocale(QLocale::German, QLocale::Germany), "EN"},
        {"CHT", QLocale(QLocale::English, QLocale::UnitedStates), "CHT"},
    };
    for (const Case& c : cases) {
        LoginSettings s;
        s.Language = c.stored;
        EXPECT_EQ(loginLanguage(s, c.system), QString(c.expected)) << c.system.name().toStdString();
    }
}

TEST_F(HomeTest, ServerConnectionNeverTakesAPasswordFromAnIniFile)
{
    const AppConfig config(m_home);
    // With no sys.ini the connection string is built entirely from the defaults.
    EXPECT_EQ(config.pgConnection().connectionString(),
        QString("host='127.0.0.1' port='5432' user='horalog' dbname='horalog' "
                "connect_timeout='10' application_name='horalog'"));

    // Both sections carry passwords; the UserID holds a quote and Database a backslash to check
    // escaping in the single-quoted values.
    writeFile("sys.ini",
        "[PostgreSQL]\nServer=db.example\nPort=6543\nUserID=o'brien\n"
        "Database=att\\data\nPassword=hunter2\nAlternateDatabase=FData\n"
        "[SQL SERVER]\nServer=old\nUserID=sa\nPassword=hunter3\n");
    const PgConnectionSettings pg = config.pgConnection();
    EXPECT_EQ(pg.server, QString("db.example"));
    EXPECT_EQ(pg.port, 6543);
    const QString normal = pg.connectionString();
    const QString alternate = pg.connectionString(true);
    // Inside each quoted value a quote becomes \' and a backslash is doubled, so att\data comes
    // out as att\\data.
    EXPECT_EQ(normal,
        QString("host='db.example' port='6543' user='o\\'brien' dbname='att\\\\data' "
                "connect_timeout='10' application_name='horalog'"));
    // connectionString(true) uses AlternateDatabase as dbname.
    EXPECT_TRUE(alternate.contains("dbname='FData'"));
    for (const QString& text : {normal, alternate}) {
        // Neither the password values nor the word password may appear, in any case, in either
        // string.
        EXPECT_FALSE(text.contains("hunter", Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains("password", Qt::CaseInsensitive));
    }
}

TEST_F(HomeTest, ServerConnectionFallsBackOnBadValues)
{
    // An empty Server and Database, a blank UserID and the out-of-range port 99999 each fall back
    // to the PgConnectionSettings defaults, 5432 for the port.
    writeFile("sys.ini", "[postgresql]\nServer=\nPort=99999\nUserID= \nDatabase=\n");
    const PgConnectionSettings pg = AppConfig(m_home).pgConnection();
    const PgConnectionSettings defaults;
    EXPECT_EQ(pg.server, defaults.server);
    EXPECT_EQ(pg.port, 5432);
    EXPECT_EQ(pg.userId, defaults.userId);
    EXPECT_EQ(pg.database, defaults.database);

    PgConnectionSettings changed;
    // A socket directory path is accepted as the server and comes back unchanged through
    // writePgConnection, together with the port.
    changed.server = "/var/run/postgresql";
    changed.port = 5433;
    ASSERT_TRUE(AppConfig(m_home).writePgConnection(changed));
    EXPECT_EQ(AppConfig(m_home).pgConnection().server, QString("/var/run/postgresql"));
    EXPECT_EQ(AppConfig(m_home).pgConnection().port, 5433);
}

TEST_F(HomeTest, UniversalPasswordIsAStoredHash)
{
    const AppConfig config(m_home);
    // With no sys.ini the first check creates the file and stores a hash for the default value;
    // the later read shows that only the hash is stored and the same value is reused.
    EXPECT_TRUE(config.isUniversalPassword("314159"));
    EXPECT_FALSE(config.isUniversalPassword("314158"));
    EXPECT_FALSE(config.isUniversalPassword(""));
    const QByteArray sysIni = readFile("sys.ini");
    EXPECT_FALSE(sysIni.contains("314159"));
    const QString hash = IniFile(m_home + "sys.ini").readString("Security", "UniversalPasswordHash");
    EXPECT_TRUE(PasswordHash::isHash(hash));
    // Made once, then kept.
    EXPECT_EQ(config.universalPasswordHash(), hash);

    ASSERT_TRUE(config.setUniversalPassword("Master9", 1000));
    // MASTER9 matches a password set as Master9, and the earlier default no longer matches.
    EXPECT_TRUE(config.isUniversalPassword("MASTER9"));
    EXPECT_FALSE(config.isUniversalPassword("314159"));

    // A value that is no hash switches it off rather than falling back.
    writeFile("sys.ini", "[Security]\nUniversalPasswordHash=\n");
    EXPECT_FALSE(config.isUniversalPassword("314159"));
    EXPECT_FALSE(config.isUniversalPassword(""));
    // A value that is plain digits is no hash either, so it is not compared as text and matches
    // nothing.
    writeFile("sys.ini", "[Security]\nUniversalPasswordHash=314159\n");
    EXPECT_FALSE(config.isUniversalPassword("314159"));
}

// Only a bare file name is kept under the home folder; a missing key, an empty value, a parent
// path, an absolute path, ".." or a backslash-separated name all give FDATA.db.
TEST_F(HomeTest, AlternateDataFileStaysInTheHomeFolder)
{
    const AppConfig config(m_home);
    struct Case {
        const char* stored; // nullptr: no key
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "FDATA.db"},
        {"Other.db", "Other.db"},
        {"", "FDATA.db"},
        {"../data.db", "FDATA.db"},
        {"/etc/passwd", "FDATA.db"},
        {"..", "FDATA.db"},
        {"sub\\x.db", "FDATA.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The no-key case still writes a sys.ini, with another section, so the fallback is checked
        // with a file present.
        writeFile("sys.ini",
            c.stored ? QByteArray("[Security]\nAlternateDataFile=") + c.stored + "\n" : QByteArray("[Login]\nDB=1\n"));
        EXPECT_EQ(config.alternateDataFile(), m_home + c.expected);
    }
}

TEST_F(HomeTest, EnsureHomeFolderCreatesEverything)
{
    const QString home = m_home + "new/home";
    QString error;
    // Missing parents (new/home) are created as well; error is filled only on failure.
    ASSERT_TRUE(ensureHomeFolder(home, &error)) << error.toStdString();
    for (const QString& sub : homeSubFolders())
        EXPECT_TRUE(QFileInfo(home + "/" + sub).isDir()) << sub.toStdString();
    for (const char* name : {"config.ini", "sys.ini", "BasicMessage.ini", "Login.ini", "Grid.ini"})
        EXPECT_TRUE(QFileInfo(home + "/" + name).isFile()) << name;
    // Login.ini and Grid.ini are delivered empty; the other three carry content.
    EXPECT_EQ(QFileInfo(home + "/Login.ini").size(), 0);
    EXPECT_EQ(QFileInfo(home + "/Grid.ini").size(), 0);

    const AppConfig config(home);
    expectDefaults(config.LoadConfiguration());
    const IniFile configIni(home + "/config.ini");
    // The delivered login section holds 14 keys, one per field in expectDefaults, and those values
    // load as the defaults.
    EXPECT_EQ(configIni.keys("login").size(), 14);
    const IniFile sysIni(home + "/sys.ini");
    EXPECT_EQ(sysIni.readString("Login", "DB"), QString("1"));
    EXPECT_TRUE(sysIni.valueExists("Login", "Period"));
    EXPECT_TRUE(sysIni.valueExists("FUNC", "Report"));
    // The delivered sys.ini connection settings equal the built-in defaults, and the default
    // universal password works straight away.
    EXPECT_EQ(config.pgConnection().connectionString(), PgConnectionSettings().connectionString());
    EXPECT_TRUE(config.isUniversalPassword("314159"));

    // Each section and key pair must have non-empty text in the delivered BasicMessage.ini; an
    // unknown key reads as an empty string.
    const QList<std::pair<const char*, const char*>> messages = {
        {"Message", "ConfigError"},
        {"Message", "ReadConfigError"},
        {"Message", "Searching"},
        {"Message", "EmplSelect"},
        {"Message", "DateRangeError"},
        {"Message", "MessageInfo"},
        {"Message", "MessageDel"},
        {"Support", "DeleteSqlServerError"},
        {"Report", "ReportClass"},
        {"Attend", "AttendMonth"},
        {"Attend", "BeginDate"},
        {"Attend", "EndDate"},
        {"ReportModule", "TimeFormatNotValid"},
    };
    for (const auto& [section, key] : messages)
        EXPECT_FALSE(config.basicMessage(section, key).isEmpty()) << section << " " << key;
    EXPECT_EQ(config.basicMessage("Report", "ReportClass"), QStringLiteral("班次一览表"));
    EXPECT_EQ(config.basicMessage("Message", "NoSuchKey"), QString());
    // Nothing but the delivered files is left in the folder.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST_F(HomeTest, EnsureHomeFolderNeverOverwrites)
{
    // A second run must leave every file byte for byte as the first run wrote it.
    ASSERT_TRUE(ensureHomeFolder(m_home));
    QMap<QString, QByteArray> first;
    for (const QString& name : QDir(m_home).entryList(QDir::Files))
        first[name] = readFile(name);
    ASSERT_TRUE(ensureHomeFolder(m_home));
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        EXPECT_EQ(readFile(it.key()), it.value()) << it.key().toStdString();

    // User edits to three files must survive a later run, while the removed sys.ini is the one
    // file that run has to restore.
    writeFile("config.ini", "[login]\nSkinIndex=5\n");
    writeFile("BasicMessage.ini", "[Message]\nEmplSelect=mine\n");
    writeFile("Grid.ini", "[TFormDayRep]\nlayout=1\n");
    QFile::remove(m_home + "sys.ini");
    ASSERT_TRUE(ensureHomeFolder(m_home));
    EXPECT_EQ(readFile("config.ini"), QByteArray("[login]\nSkinIndex=5\n"));
    EXPECT_EQ(readFile("BasicMessage.ini"), QByteArray("[Message]\nEmplSelect=mine\n"));
    EXPECT_EQ(readFile("Grid.ini"), QByteArray("[TFormDayRep]\nlayout=1\n"));
    // Only what was missing came back.
    EXPECT_TRUE(AppConfig(m_home).isUniversalPassword("314159"));
}

TEST_F(HomeTest, EnsureHomeFolderReportsWhatItCannotCreate)
{
    // A path taken by a file cannot become the home folder and error is filled; a file named Log,
    // where a subfolder belongs, also makes the call fail.
    writeFile("taken", "a file, not a folder");
    QString error;
    EXPECT_FALSE(ensureHomeFolder(m_home + "taken", &error));
    EXPECT_FALSE(error.isEmpty());
    writeFile("Log", "a file where the log folder belongs");
    EXPECT_FALSE(ensureHomeFolder(m_home, &error));
}

// Sources are, in order: option, environment, executable dir, XDG data home and user home. The
// option wins, then the environment, then the executable dir only when it holds sys.ini, then an
// absolute XDG data home plus horalog, then .local/share/horalog under the user home. Results are
// cleaned, end with a slash, and a relative option is resolved against the current directory.
TEST(HomeFolder, ResolvesInOrderOfPrecedence)
{
    const QString base = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath()) + "/resolve";
    const QString portable = base + "/portable";
    const QString plain = base + "/plain";
    QDir().mkpath(portable);
    QDir().mkpath(plain);
    {
        // An empty sys.ini is enough to make portable count as a portable install; plain has none.
        QFile file(portable + "/sys.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* name;
        HomeFolderSources sources;
        QString expected;
    };
    const Case cases[] = {
        {"option first", {"/opt/h", "/env/h", portable, "/xdg", "/home/u"}, "/opt/h/"},
        {"environment next", {"", "/env/h/", portable, "/xdg", "/home/u"}, "/env/h/"},
        {"portable install", {"", "", portable, "/xdg", "/home/u"}, portable + "/"},
        {"data home", {"", "", plain, "/xdg", "/home/u"}, "/xdg/horalog/"},
        {"relative data home ignored", {"", "", plain, "rel", "/home/u"}, "/home/u/.local/share/horalog/"},
        {"no data home", {"", "", plain, "", "/home/u"}, "/home/u/.local/share/horalog/"},
        {"cleaned", {"/a/./b/../c//", "", "", "", "/home/u"}, "/a/c/"},
        {"relative option", {"rel/h", "", "", "", "/home/u"}, QDir::currentPath() + "/rel/h/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveAppFolder(c.sources), c.expected) << c.name;
}

TEST(HomeFolder, ReadsTheHomeOption)
{
    struct Case {
        QStringList arguments;
        QString expected;
    };
    // --home value and --home=value are both read after the program name; a missing value gives
    // empty, arguments after -- are ignored, and the first argument is always skipped as the
    // program name.
    const Case cases[] = {
        {{"horalog-cli", "--home", "/h", "init"}, "/h"},
        {{"horalog-cli", "init", "--home=/x y"}, "/x y"},
        {{"horalog-cli", "init"}, ""},
        {{"horalog-cli", "--home"}, ""},
        {{"horalog-cli", "--", "--home", "/h"}, ""},
        {{"--home", "/program-name-is-skipped"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(homeOptionFromArguments(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(HomeFolder, ProcessSourcesReadTheEnvironment)
{
    // With no option, resolveAppFolder reads HORALOG_HOME; an explicit option still wins over it.
    qputenv("HORALOG_HOME", "/from/env");
    EXPECT_EQ(resolveAppFolder(QString()), QString("/from/env/"));
    EXPECT_EQ(resolveAppFolder(QString("/from/option")), QString("/from/option/"));
    qunsetenv("HORALOG_HOME");
    qputenv("XDG_DATA_HOME", "/xdg/data");
    // fromProcess takes xdgDataHome from the environment and sets executableDir to an existing
    // directory.
    const HomeFolderSources sources = HomeFolderSources::fromProcess({});
    EXPECT_EQ(sources.xdgDataHome, QString("/xdg/data"));
    EXPECT_FALSE(sources.executableDir.isEmpty());
    EXPECT_TRUE(QFileInfo(sources.executableDir).isDir());
}

} // namespace
