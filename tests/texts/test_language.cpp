/*
 * Checks the built-in text tables and TResourceManger. It covers texts by key and by control name,
 * with '#' turned into line breaks by name only. It covers the language file chosen by the Lang
 * entry in config.ini and how that file's [Client] section replaces texts. It also covers writing
 * a text back, the completeness of the delivered EN and CHT files, and joinTexts. File tests start
 * from an emptied home folder, write config.ini first, and build a new manager after each file
 * change.
 */
#include "settings/inifile.h"
#include "texts/language.h"
#include "texts/languagetexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace horalog::texts;
using namespace horalog::settings;
using namespace horalog::texts;

namespace {

QString freshHome(const char* name)
{
    // The folder is deleted and recreated so that no file from an earlier run is read. It ends in
    // a slash because callers append file names to it directly.
    const QString dir = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath()) + "/lang_" + name + "/";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failing ASSERT_TRUE in a void helper only leaves the helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void setLang(const QString& home, const QString& lang)
{
    // Lang goes under [login] in home/config.ini, the entry the manager reads to pick its language
    // file.
    IniFile cfg(home + "config.ini");
    ASSERT_TRUE(cfg.writeString("login", "Lang", lang));
}

} // namespace

TEST(LanguageTexts, TablesAreCompleteAndConsistent)
{
    // The 506 delivered texts come first, in registration order; the texts
    // the program adds follow them, each under a key of its own.
    ASSERT_GE(builtInTexts().size(), 506u);
    EXPECT_STREQ(builtInTexts()[0].key, "GloRs_AskConfirm");
    EXPECT_STREQ(builtInTexts()[505].key, "GloRs_ServicePort");
    QSet<QString> keys;
    // Keys are compared in upper case. The set having as many members as the table therefore
    // proves that no two keys differ only by case.
    for (const BuiltInText& t : builtInTexts())
        keys.insert(QString::fromLatin1(t.key).toUpper());
    EXPECT_EQ(keys.size(), static_cast<qsizetype>(builtInTexts().size()));
    QSet<QString> names;
    for (const ComponentText& c : componentTexts()) {
        names.insert(QString::fromLatin1(c.name).toUpper());
        // Every control name must point at a key that exists among the built-in texts, again
        // ignoring case.
        EXPECT_TRUE(keys.contains(QString::fromLatin1(c.key).toUpper())) << c.name << " -> " << c.key;
    }
    // The 468 delivered names, and the names of the windows added since.
    EXPECT_GE(names.size(), 468);
}

TEST(LanguageTexts, BuiltInTextsAndNames)
{
    const TResourceManger rm;
    EXPECT_EQ(rm.text("GloRs_AskConfirm"), QStringLiteral("请确认"));
    // A key may be given with or without the GloRs_ prefix: "Failure" finds the text that a
    // language file stores as GloRs_Failure.
    EXPECT_EQ(rm.text("Failure"), QStringLiteral("失败"));
    EXPECT_EQ(rm.TextByName("FormLogin"), QStringLiteral("登录"));
    // Name lookup trims spaces and ignores case, so " fmain " finds FMain. An unknown name gives
    // an empty string, not the name itself.
    EXPECT_EQ(rm.TextByName(" fmain "), QStringLiteral("考勤管理系统"));
    EXPECT_EQ(rm.TextByName("FormTable"), QStringLiteral("基础设定"));
    EXPECT_EQ(rm.TextByName("FormUpdate"), QStringLiteral("请假类别设定"));
    EXPECT_EQ(rm.TextByName("FormEmployee"), QStringLiteral("人事录入"));
    EXPECT_EQ(rm.TextByName("NoSuchControl"), QString());
}

TEST(LanguageTexts, HashIsALineBreakOnlyThroughTheNameLookup)
{
    const TResourceManger rm;
    const QString raw = rm.text("RestartApplication");
    EXPECT_EQ(raw.count('#'), 2);
    const QString shown = rm.TextByName("RestartApplication");
    EXPECT_EQ(shown.count('\n'), 2);
    EXPECT_FALSE(shown.contains('#'));
    EXPECT_EQ(expandLineBreaks("a#b"), QStringLiteral("a\nb"));
    // A trailing '#' is dropped rather than turned into a final line break.
    EXPECT_EQ(expandLineBreaks("ab#"), QStringLiteral("ab"));
}

TEST(LanguageTexts, LanguageFileReplacesTextsAndNames)
{
    const QString home = freshHome("en");
    setLang(home, "EN");
    // Only [Client] is read. The AskConfirm line under [Other] leaves the built-in text in place,
    // and NotAKey, which is no built-in key, adds nothing.
    writeFile(home + "Lang/EN/EN.ini",
        "[Client]\nGloRs_Failure=failed\nGloRs_Main=Time and Attendance\nGloRs_RestartApplication=one#two\n"
        "GloRs_NotAKey=ignored\n[Other]\nGloRs_AskConfirm=not read\n");
    const TResourceManger rm(home);
    EXPECT_EQ(rm.languageFile(), home + "Lang/EN/EN.ini");
    EXPECT_EQ(rm.text("Failure"), QStringLiteral("failed"));
    // GloRs_Main replaces the text behind the control name FMain, so names and texts change
    // through the same keys.
    EXPECT_EQ(rm.TextByName("FMain"), QStringLiteral("Time and Attendance"));
    EXPECT_EQ(rm.TextByName("RestartApplication"), QStringLiteral("one\ntwo"));
    EXPECT_EQ(rm.text("AskConfirm"), QStringLiteral("请确认"));
    EXPECT_EQ(rm.text("NotAKey"), QString());
    // The grid layout file sits in the home folder itself, outside the language folders.
    EXPECT_EQ(rm.LayoutFile(), home + "Grid.ini");
}

TEST(LanguageTexts, LanguageFileNames)
{
    struct Case {
        const char* lang;
        const char* file;
    };
    // Case does not matter for the three known codes. Any other code, including an empty one,
    // shares Lang/Lang/Lang.ini.
    const Case cases[] = {
        {"CHS", "Lang/CHS/CHS.ini"},
        {"CHT", "Lang/CHT/CHT.ini"},
        {"EN", "Lang/EN/EN.ini"},
        {"en", "Lang/EN/EN.ini"},
        {"DE", "Lang/Lang/Lang.ini"},
        {"", "Lang/Lang/Lang.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TResourceManger::languageFileName("/h/", c.lang), QStringLiteral("/h/") + c.file) << c.lang;
}

TEST(LanguageTexts, CustomLanguageAndBrokenFiles)
{
    const QString home = freshHome("custom");
    setLang(home, "DE");
    writeFile(home + "Lang/Lang/Lang.ini", "[Client]\nGloRs_Failure=fehlgeschlagen\n");
    EXPECT_EQ(TResourceManger(home).text("Failure"), QStringLiteral("fehlgeschlagen"));

    // Garbage instead of a language file leaves the built-in texts.
    writeFile(home + "Lang/Lang/Lang.ini", QByteArray("\x00\xff\xfe garbage [Client\n=\n", 22));
    EXPECT_EQ(TResourceManger(home).text("Failure"), QStringLiteral("失败"));
}

TEST(LanguageTexts, WritesClientTextsForTheLeaveNames)
{
    const QString home = freshHome("write");
    setLang(home, "CHS");
    const TResourceManger rm(home);
    // A new manager reads the text back, so writeClientText stores it on disk under the home
    // folder, not only in this manager.
    ASSERT_TRUE(rm.writeClientText("GloRs_AnnualLeave", "带薪年假"));
    EXPECT_EQ(TResourceManger(home).text("AnnualLeave"), QStringLiteral("带薪年假"));
}

TEST(LanguageTexts, DeliveredLanguageFilesAreComplete)
{
    const QString src = qEnvironmentVariable("HORALOG_SOURCE_DIR");
    if (src.isEmpty())
        GTEST_SKIP() << "HORALOG_SOURCE_DIR not set";
    for (const char* lang : {"EN", "CHT"}) {
        const IniFile file(src + "/share/Lang/" + lang + "/" + lang + ".ini");
        QSet<QString> keys;
        // Every [Client] value must be non-blank, and together the keys must cover each built-in
        // key, ignoring case.
        for (const auto& [k, v] : file.readSection("Client")) {
            EXPECT_FALSE(v.trimmed().isEmpty()) << lang << " " << k.toStdString();
            keys.insert(k.toUpper());
        }
        for (const BuiltInText& t : builtInTexts())
            EXPECT_TRUE(keys.contains(QString::fromLatin1(t.key).toUpper())) << lang << " lacks " << t.key;
    }
}

TEST(LanguageTexts, JoinTexts)
{
    EXPECT_EQ(joinTexts("数据分析", "成功"), QStringLiteral("数据分析成功"));
    // The expected results put a space between Latin words and none between Chinese ones. An empty
    // first part adds no space.
    EXPECT_EQ(joinTexts("Analysis", "succeeded"), QStringLiteral("Analysis succeeded"));
    EXPECT_EQ(joinTexts("", "x"), QStringLiteral("x"));
}
