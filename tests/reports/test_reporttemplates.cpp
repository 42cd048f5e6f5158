// Report templates: the delivered ones, reading and writing template files,
// broken files, the home folder's ReportFile/, variables, and the pages a
// template prints (read back by pdftotext and pdfinfo).
#include "reportfixture.h"

#include "dbfixture.h"

#include "data/period.h"
#include "data/upgrade.h"
#include "reports/reportrender.h"
#include "reports/reporttable.h"
#include "reports/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace horalog::reports {
namespace {

// All four report kinds, so the loops over it cover every delivered template.
const ReportKind kKinds[] = {ReportKind::Raw, ReportKind::Daily, ReportKind::Monthly, ReportKind::Card};

// A freshly emptied folder under the test folder. The returned path ends in "/" so file names
// append directly.
QString folder(const QString& name)
{
    const QString dir = QString::fromStdString(data::test::testFolder()) + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

// Parent folders are created first. A failed ASSERT here ends only this helper, not the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file never equals non-empty
// content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ReportTemplates, DeliveredTemplatesReadAndWriteBackUnchanged)
{
    // For each kind, the delivered text must parse, name only columns its report has, and survive
    // serialize-then-parse unchanged.
    for (ReportKind k : kKinds) {
        SCOPED_TRACE(templateBaseName(k).toStdString());
        QString error;
        const auto t = parseTemplate(deliveredTemplateText(k), &error);
        ASSERT_TRUE(t) << error.toStdString();
        EXPECT_FALSE(t->columns.empty());
        // Every column the template names is a column of its report.
        for (const TemplateColumn& c : t->columns) {
            bool found = false;
            for (const ReportColumn& rc : reportColumns(k))
                found = found || rc.field == c.field;
            EXPECT_TRUE(found) << c.field.toStdString();
        }
        // The round trip compares parsed structures, so the serialized text need not match the
        // delivered text byte for byte.
        const auto again = parseTemplate(serializeTemplate(*t), &error);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *t);
    }
}

TEST(ReportTemplates, BrokenFilesAreRefusedWithWhereAndWhat)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* error;
    };
    const QByteArray head = "{\"horalogReportTemplate\": 1, ";
    // Each case pairs bad input with the part of the message that locates the fault. JSON syntax
    // errors give a line number. Bad values give a dotted path such as columns[0].field. A field
    // must be a plain name, and a width must be a whole number, so 4.5 is refused.
    const Case cases[] = {
        {"empty file", "", "line 1"},
        {"not JSON", "{\n\"title\": \"x\",\n  oops\n}", "line 3"},
        {"a list", "[1, 2]", "JSON object"},
        {"no format mark", "{\"title\": \"x\"}", "not a report template"},
        {"another version", "{\"horalogReportTemplate\": 2}", "not a report template"},
        {"title a number", head + "\"title\": 5}", "template.title"},
        {"unknown page size", head + "\"page\": {\"size\": \"A0\"}}", "page.size"},
        {"unknown orientation", head + "\"page\": {\"orientation\": \"sideways\"}}", "page.orientation"},
        {"negative margin", head + "\"page\": {\"margins\": {\"left\": -3}}}", "page.margins.left"},
        {"huge font", head + "\"font\": {\"size\": 500}}", "font.size"},
        {"columns not a list", head + "\"columns\": {}}", "columns"},
        {"column without field", head + "\"columns\": [{\"width\": 5}]}", "columns[0].field"},
        {"field with SQL", head + "\"columns\": [{\"field\": \"DAYWOR; DROP TABLE DAYREP\"}]}", "columns[0].field"},
        {"half a width", head + "\"columns\": [{\"field\": \"DAYWOR\", \"width\": 4.5}]}", "columns[0].width"},
        {"unknown alignment", head + "\"columns\": [{\"field\": \"DAYWOR\", \"align\": \"middle\"}]}",
            "columns[0].align"},
        {"too many decimals", head + "\"columns\": [{\"field\": \"DAYWOR\", \"decimals\": 9}]}", "columns[0].decimals"},
        {"sum a text", head + "\"columns\": [{\"field\": \"DAYWOR\", \"sum\": \"yes\"}]}", "columns[0].sum"},
        {"group a list", head + "\"group\": []}", "group"},
    };
    const QString dir = folder(QStringLiteral("broken"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(parseTemplate(c.text, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        // The same through a file: the message names the file.
        const QString path = dir + QStringLiteral("t.json");
        writeFile(path, c.text);
        // The target starts with a known title, so a failed load is shown to leave it untouched.
        ReportTemplate t;
        t.title = QStringLiteral("kept");
        EXPECT_FALSE(loadTemplateFile(path, t, &error));
        // When the template comes from a file, the message begins with that file's path.
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        EXPECT_EQ(t.title, QStringLiteral("kept"));
    }
}

TEST(ReportTemplates, SavedTemplateReadsBackAsSaved)
{
    // Every setting is moved off its delivered value, including a title with quotes, a bracketed
    // variable and markup, to show each one survives a save and load.
    ReportTemplate t = deliveredTemplate(ReportKind::Daily);
    t.pageSize = QStringLiteral("A3");
    t.landscape = false;
    t.margins = QMarginsF(5, 6, 7, 8.5);
    t.fontSize = 10.5;
    t.title = QStringLiteral("月报 \"[Title]\" <b>");
    t.groupBy.clear();
    t.totalSums = false;
    // The second column leaves caption and alignment empty and width 0.
    t.columns = {TemplateColumn{QStringLiteral("DAYEMP"), QStringLiteral("工号"), 80, QStringLiteral("center")},
        TemplateColumn{QStringLiteral("DAYWOR"), {}, 0, {}, 1, false}};
    // The ReportFile folder does not exist yet, so saving has to create it.
    const QString path = folder(QStringLiteral("save")) + QStringLiteral("ReportFile/DailyReport.json");
    QString error;
    ASSERT_TRUE(saveTemplateFile(t, path, &error)) << error.toStdString();
    ReportTemplate back;
    ASSERT_TRUE(loadTemplateFile(path, back, &error)) << error.toStdString();
    EXPECT_EQ(back, t);
    // Only the template may remain in the folder. A leftover temporary file from the save would
    // make the count 2.
    EXPECT_FALSE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() > 1)
        << "a temporary file was left beside the template";
}

TEST(ReportTemplates, HomeFolderGetsMissingTemplatesAndKeepsBrokenOnes)
{
    const QString home = folder(QStringLiteral("home"));
    // Missing: the delivered one is written and used.
    TemplateLoad load = loadReportTemplate(home, ReportKind::Daily);
    EXPECT_TRUE(load.warning.isEmpty());
    EXPECT_EQ(load.path, home + QStringLiteral("ReportFile/DailyReport.json"));
    EXPECT_EQ(readFile(load.path), deliveredTemplateText(ReportKind::Daily));
    EXPECT_EQ(load.tpl, deliveredTemplate(ReportKind::Daily));

    // The operator's own template is used as it stands.
    ReportTemplate own = deliveredTemplate(ReportKind::Daily);
    own.title = QStringLiteral("本厂日报");
    // A null error pointer is accepted.
    ASSERT_TRUE(saveTemplateFile(own, load.path, nullptr));
    load = loadReportTemplate(home, ReportKind::Daily);
    EXPECT_EQ(load.tpl.title, QStringLiteral("本厂日报"));

    // Broken: the delivered one prints, the warning says why, the file is
    // left for the operator to mend.
    writeFile(load.path, "{ broken");
    load = loadReportTemplate(home, ReportKind::Daily);
    EXPECT_EQ(load.tpl, deliveredTemplate(ReportKind::Daily));
    EXPECT_TRUE(load.warning.contains(load.path)) << load.warning.toStdString();
    EXPECT_EQ(readFile(load.path), QByteArray("{ broken"));

    // Fills in the other kinds' files but leaves the existing broken Daily file as it is.
    writeMissingTemplates(home);
    for (ReportKind k : kKinds)
        EXPECT_TRUE(QFile::exists(templatePath(home, k))) << templateBaseName(k).toStdString();
    EXPECT_EQ(readFile(load.path), QByteArray("{ broken"));
}

TEST(ReportTemplates, VariablesAreNamedOnlyAndEverythingElseIsText)
{
    const QHash<QString, QString> vars{{QStringLiteral("BeginDate"), QStringLiteral("2024-01-01")},
        {QStringLiteral("EndDate"), QStringLiteral("2024-01-31")}};
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[BeginDate]~[EndDate]", "2024-01-01~2024-01-31"},
        {"[Date()] [BeginDate", "[Date()] [BeginDate"},
        {"[[BeginDate]]", "[2024-01-01]"},
        {"[Unknown] [begindate]", "[Unknown] [begindate]"},
        {"<script>[EndDate]</script>", "<script>2024-01-31</script>"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandVariables(QString::fromUtf8(c.in), vars), QString::fromUtf8(c.out)) << c.in;
}

// A table made by hand: what a template prints does not depend on the
// database.
ReportTable handTable(const QString& hostile)
{
    // Row E2 has a null DAYWOR, so rendering meets an empty numeric cell beside E1's 8.
    ReportTable t;
    t.def = reportDef(ReportKind::Daily);
    t.columns = {ReportColumn{QStringLiteral("DAYEMP"), QStringLiteral("员工资料|工号")},
        ReportColumn{QStringLiteral("EMPNAM"), QStringLiteral("员工资料|姓名"), 400},
        ReportColumn{QStringLiteral("DEPNAM"), QStringLiteral("员工资料|部门")},
        ReportColumn{QStringLiteral("DAYWOR"), QStringLiteral("统计结果|出勤"), 60, 2, true}};
    t.rows = {{QStringLiteral("E1"), hostile, QStringLiteral("总部"), 8.0},
        {QStringLiteral("E2"), QStringLiteral("李四"), QStringLiteral("总部"), QVariant()}};
    t.from = QDate(2024, 1, 1);
    t.to = QDate(2024, 1, 31);
    return t;
}

TEST(ReportTemplates, ScriptLikeTextPrintsAsText)
{
    // Title, subtitle, group header and one cell all carry markup. The HTML must hold none of it
    // as tags, while the PDF text shows it verbatim, proving it was escaped rather than stripped.
    const QString hostile = QStringLiteral("<script>alert(1)</script><b>粗</b>&amp;");
    ReportTemplate t;
    t.title = QStringLiteral("<h1>[Title]</h1> [Date()] <img src=x onerror=alert(1)>");
    t.subtitle = QStringLiteral("[BeginDate]<br>[EndDate] <?php echo 1; ?>");
    t.groupBy = QStringLiteral("DEPNAM");
    t.groupHeader = QStringLiteral("<i>[Group]</i>");
    const ReportTable table = handTable(hostile);

    const QString html = reportHtml(table, t);
    EXPECT_FALSE(html.contains(QLatin1String("<script>")));
    EXPECT_FALSE(html.contains(QLatin1String("<img")));
    EXPECT_FALSE(html.contains(QLatin1String("<h1>")));
    EXPECT_FALSE(html.contains(QLatin1String("<i>")));

    const QString pdf = folder(QStringLiteral("script")) + QStringLiteral("r.pdf");
    QString error;
    ASSERT_TRUE(writeReportPdf(pdf, table, t, &error)) << error.toStdString();
    const QString text = test::pdfPages(pdf).join(QLatin1Char('\n'));
    ASSERT_FALSE(text.isEmpty());
    // [Title] becomes the report's own title, while [Date()] stays literal because it is not a
    // named variable.
    EXPECT_TRUE(text.contains(QStringLiteral("<h1>考勤日报表</h1> [Date()] <img src=x onerror=alert(1)>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2024-01-01<br>2024-01-31 <?php echo 1; ?>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script><b>粗</b>&amp;")));
    EXPECT_TRUE(text.contains(QStringLiteral("<i>总部</i>")));
}

TEST(ReportTemplates, UnknownColumnsAreLeftOutAndNoneKnownPrintsAll)
{
    const ReportTable table = handTable(QStringLiteral("张三"));
    ReportTemplate t;
    // NOSUCH is dropped and EMPNAM kept, so DAYEMP's E1 does not print. When no listed column is
    // known, every table column prints, shown by E1 and 8.00.
    t.columns = {TemplateColumn{QStringLiteral("NOSUCH")}, TemplateColumn{QStringLiteral("EMPNAM")}};
    QString html = reportHtml(table, t);
    EXPECT_TRUE(html.contains(QStringLiteral("张三")));
    EXPECT_FALSE(html.contains(QStringLiteral(">E1<")));
    t.columns = {TemplateColumn{QStringLiteral("NOSUCH")}};
    html = reportHtml(table, t);
    EXPECT_TRUE(html.contains(QStringLiteral(">E1<")));
    EXPECT_TRUE(html.contains(QStringLiteral("8.00")));
}

TEST(ReportTemplates, PdfIsReplacedWholeOrNotAtAll)
{
    const QString dir = folder(QStringLiteral("replace"));
    const QString pdf = dir + QStringLiteral("r.pdf");
    // Replacing an existing file leaves a PDF as the only file in the folder, with no temporary
    // beside it. A path in a missing folder fails with a message.
    writeFile(pdf, "old");
    QString error;
    ASSERT_TRUE(writeReportPdf(pdf, handTable(QStringLiteral("x")), ReportTemplate{}, &error));
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_FALSE(writeReportPdf(
        dir + QStringLiteral("no/such/r.pdf"), handTable(QStringLiteral("x")), ReportTemplate{}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The seeded month on both databases.
class SeededMonth : public data::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // db is null when DbTest opened no database, and nothing is prepared then.
        if (!db)
            return;
        // Sets up the schema, then the 202401 attendance period every request below uses.
        data::PrepareDatabase(*db);
        period = data::Period::ensure(*db, "202401");
    }
    // Builds a January request for one kind. The default filter is an empty Condition.
    ReportTable load(ReportKind kind, const data::Condition& filter = {})
    {
        ReportRequest r;
        r.kind = kind;
        r.period = period;
        r.from = QDate(2024, 1, 1);
        r.to = QDate(2024, 1, 31);
        r.filter = filter;
        return loadReportTable(*db, r);
    }
    // Index of a field among the table's columns, or -1 when absent.
    static int column(const ReportTable& t, const char* field)
    {
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].field == QLatin1String(field))
                return static_cast<int>(i);
        return -1;
    }
    data::Period period;
};

TEST_P(SeededMonth, TablesHoldTheWindowsRowsWithTheirTypes)
{
    // With four employees, daily and raw give 4 × 31 rows and monthly one row each. Card gives
    // only the two ONEDAY rows seeded for E0001 and E0002.
    test::seedMonth(*db, 4);
    const ReportTable daily = load(ReportKind::Daily);
    ASSERT_EQ(daily.rows.size(), 4u * 31u);
    const auto& first = daily.rows.front();
    EXPECT_EQ(first[column(daily, "DAYEMP")].toString(), QStringLiteral("E0001"));
    EXPECT_EQ(first[column(daily, "DAYDAT")].toDate(), QDate(2024, 1, 1));
    // The first row is Monday 1 January, E0001's late day: DAYIN1 08:05 and DAYLAT 5.
    EXPECT_EQ(first[column(daily, "DAYWEK")].toString(), QStringLiteral("星期一"));
    EXPECT_EQ(first[column(daily, "DAYWOR")].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(first[column(daily, "DAYLAT")].toDouble(), 5);
    EXPECT_EQ(first[column(daily, "DAYIN1")].toString(), QStringLiteral("08:05"));
    EXPECT_EQ(first[column(daily, "DEPNAM")].toString(), QStringLiteral("总部"));
    // DAYC01 is never written by the fixture, so it reads as null.
    EXPECT_TRUE(first[column(daily, "DAYC01")].isNull());

    const ReportTable monthly = load(ReportKind::Monthly);
    ASSERT_EQ(monthly.rows.size(), 4u);
    for (const auto& row : monthly.rows) {
        EXPECT_DOUBLE_EQ(row[column(monthly, "DAYWOR")].toDouble(), 248);
        // 1 for everyone, since each worked all 8 expected hours on every day.
        EXPECT_DOUBLE_EQ(row[column(monthly, "DAYCQR")].toDouble(), 1);
    }

    const ReportTable raw = load(ReportKind::Raw);
    ASSERT_EQ(raw.rows.size(), 4u * 31u);
    EXPECT_EQ(raw.rows.front()[column(raw, "MULT01")].toString(), QStringLiteral("08:05"));
    EXPECT_EQ(raw.rows.front()[column(raw, "MULWEK")].toString(), QStringLiteral("星期一"));

    const ReportTable card = load(ReportKind::Card);
    ASSERT_EQ(card.rows.size(), 2u);
    // E0001's D02 holds the four CRLF-separated punches seeded in ONEDAY.
    EXPECT_EQ(card.rows.front()[column(card, "D02")].toString().split(QStringLiteral("\r\n")).size(), 4);
}

TEST_P(SeededMonth, FiltersNarrowEveryReport)
{
    test::seedMonth(*db, 4);
    struct Case {
        ReportKind kind;
        data::Condition filter;
        size_t rows;
    };
    // Department 01 matches all four employees, so its sub-department 0101 counts within it, while
    // 0101 matches the two even ones. The quoted id with OR must match nothing, showing the value
    // is compared as a whole.
    const Case cases[] = {
        {ReportKind::Daily, employeeFilter(ReportKind::Daily, QStringLiteral("E0002")), 31},
        {ReportKind::Daily, departmentFilter(ReportKind::Daily, QStringLiteral("01")), 4 * 31},
        {ReportKind::Daily, departmentFilter(ReportKind::Daily, QStringLiteral("0101")), 2 * 31},
        {ReportKind::Raw, employeeFilter(ReportKind::Raw, QStringLiteral("E0003")), 31},
        {ReportKind::Monthly, departmentFilter(ReportKind::Monthly, QStringLiteral("0101")), 2},
        {ReportKind::Card, employeeFilter(ReportKind::Card, QStringLiteral("E0002")), 1},
        {ReportKind::Card, departmentFilter(ReportKind::Card, QStringLiteral("0101")), 1},
        {ReportKind::Card, employeeFilter(ReportKind::Card, QStringLiteral("E0001' OR '1'='1")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(reportKindName(c.kind).toStdString());
        EXPECT_EQ(load(c.kind, c.filter).rows.size(), c.rows);
    }
}

// Each delivered template prints its report of the seeded month: the title
// and the dates on the first page, the column titles and the page number on
// every page, the department groups, and the sums on the last page.
TEST_P(SeededMonth, DeliveredTemplatesPrintTheMonth)
{
    // Twelve employees, six per department, so the daily report runs over several pages.
    test::seedMonth(*db, 12);
    const QString dir = folder(QStringLiteral("month_") + QString::fromStdString(GetParam()));
    struct Case {
        ReportKind kind;
        const char* title;
        const char* caption; // a column title on every page
        const char* total; // on the last page; empty: no sums
        int subtotals; // department sums of 6 × 31 × 8 (expected and worked hours)
    };
    // Raw and card print no sums. Daily and monthly both total 12 × 31 × 8 = 2976.00.
    const Case cases[] = {
        {ReportKind::Raw, "打卡记录一览表", "星期", "", 0},
        {ReportKind::Daily, "考勤日报表", "出勤", "2976.00", 2}, // 12 × 31 × 8
        {ReportKind::Monthly, "考勤月报表", "出勤", "2976.00", 4},
        {ReportKind::Card, "月卡报表", "31", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ReportTable table = load(c.kind);
        const ReportTemplate t = deliveredTemplate(c.kind);
        const QString pdf = dir + templateBaseName(c.kind) + QStringLiteral(".pdf");
        QString error;
        int pages = 0;
        // pages is the count the writer reports, and both pdfinfo and the split text must agree
        // with it.
        ASSERT_TRUE(writeReportPdf(pdf, table, t, &error, &pages)) << error.toStdString();
        EXPECT_EQ(test::pdfPageCount(pdf), pages);
        const QStringList text = test::pdfPages(pdf);
        ASSERT_EQ(text.size(), pages);
        EXPECT_TRUE(text.front().contains(QString::fromUtf8(c.title)));
        EXPECT_TRUE(text.front().contains(QStringLiteral("从 2024-01-01 至 2024-01-31")));
        for (int p = 0; p < pages; ++p) {
            SCOPED_TRACE(p + 1);
            EXPECT_TRUE(text[p].contains(QString::fromUtf8(c.caption)));
            // Each page's text must end with "p / pages", spaces optional.
            EXPECT_TRUE(
                text[p].contains(QRegularExpression(QStringLiteral("\\b%1\\s*/\\s*%2\\s*$").arg(p + 1).arg(pages))))
                << text[p].right(200).toStdString();
        }
        const QString all = text.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("总部")));
        EXPECT_TRUE(all.contains(QStringLiteral("生产部")));
        if (*c.total) {
            EXPECT_TRUE(text.back().contains(QStringLiteral("合计")));
            EXPECT_TRUE(text.back().contains(QString::fromUtf8(c.total))) << text.back().toStdString();
            // Two 小计 lines, one per department group.
            EXPECT_EQ(all.count(QStringLiteral("小计")), 2);
            EXPECT_EQ(all.count(QStringLiteral("1488.00")), c.subtotals);
        }
    }
    // 12 × 31 daily rows do not fit one page; a single employee's month of
    // punches does.
    const ReportTable one = load(ReportKind::Raw, employeeFilter(ReportKind::Raw, QStringLiteral("E0001")));
    int pages = 0;
    ASSERT_TRUE(
        writeReportPdf(dir + QStringLiteral("one.pdf"), one, deliveredTemplate(ReportKind::Raw), nullptr, &pages));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(test::pdfPageCount(dir + QStringLiteral("one.pdf")), 1);
    ASSERT_TRUE(writeReportPdf(dir + QStringLiteral("daily.pdf"), load(ReportKind::Daily),
        deliveredTemplate(ReportKind::Daily), nullptr, &pages));
    EXPECT_GT(pages, 1);
}

// Runs the suite once per parameter DbTest provides, and GetParam() names each run's output
// folder.
HORALOG_DB_TEST_SUITE(SeededMonth);

} // namespace
} // namespace horalog::reports

int main(int argc, char** argv)
{
    // Rendering text into PDFs with Qt needs a QGuiApplication, so one is created before any test
    // runs.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
