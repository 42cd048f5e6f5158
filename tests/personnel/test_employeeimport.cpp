// The employee import on both databases: the committed fixtures (openpyxl's
// .xlsx, a BIFF8 .xls, GB18030 text) mapped by their captions, row by row;
// the map; the defaults; and the ways an import stops without storing
// anything.
#include "dbfixture.h"

#include "data/upgrade.h"
#include "personnel/employeeimport.h"
#include "settings/filelog.h"

#include <QFile>
#include <QMutex>

#include <cstdlib>
#include <map>

using namespace horalog;
using namespace horalog::personnel;
using horalog::data::test::DbTest;

namespace {

// Runs employee imports against both databases. Each test builds or reads a sheet, lets
// automaticMap pair import fields with the column titles, checks that map with checkMap, and calls
// importEmployees. It then reads EMPLOYEE and DEPT back and compares the entries that CapturingLog
// collected. SetUp prepares the schema with one department '01' and three employees whose leave
// dates give the fixtures' work numbers and enrol numbers holders to clash with. options() fixes
// the period to March 2026 and today to kToday, so every date the import fills in is predictable.
const QDate kToday(2026, 3, 15);

QString s(const char* t)
{
    // Test literals include Chinese captions and messages, so they are read as UTF-8.
    return QString::fromUtf8(t);
}

QString fixture(const char* name)
{
    // When HORALOG_SOURCE_DIR is unset the fixture path is relative to the working directory, so
    // the tests then only find their files when run from the source root.
    const char* src = std::getenv("HORALOG_SOURCE_DIR");
    return QString::fromUtf8(src ? src : ".") + QStringLiteral("/tests/personnel/fixtures/") + QString::fromUtf8(name);
}

// The operation log as the import writes it.
class CapturingLog : public settings::TLogBase {
public:
    void WriteLog(const QString& type, const QString& text) override
    {
        // The lock serialises appends from concurrent WriteLog calls; the tests read and clear
        // entries directly once the import has returned.
        QMutexLocker lock(&m_lock);
        entries.push_back({type, text});
    }
    // Data-log entries are dropped; only the operation log is checked.
    void WriteDataLog(const QString&, const QString&) override { }
    QString all() const
    {
        // Each entry becomes a 'type:text' line, so an expected line holding the import's type, a
        // colon and the message matches type and text together.
        QStringList out;
        for (const auto& [type, text] : entries)
            out << type + QLatin1Char(':') + text;
        return out.join(QLatin1Char('\n'));
    }
    // Kept in call order and public, so tests can clear it between imports and compare its size
    // with the result's log.
    std::vector<std::pair<QString, QString>> entries;

private:
    QMutex m_lock;
};

// A sheet put together in the test: titles, then rows of texts.
sheetreader::Sheet sheetOf(const QStringList& columns, const QList<QStringList>& rows)
{
    sheetreader::Sheet sheet;
    sheet.columns = columns;
    // Starts at 1 and is pre-incremented, so the first data row gets number 2 because the title
    // row is sheet row 1, the numbering the import's log lines use.
    int number = 1;
    for (const QStringList& r : rows) {
        sheetreader::Row row;
        row.number = ++number;
        for (const QString& t : r)
            row.cells << sheetreader::Cell::fromText(t);
        sheet.rows << row;
    }
    return sheet;
}

class ImportTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base setup skipped the test, the rest of the setup must not touch db.
        if (IsSkipped())
            return;
        data::PrepareDatabase(*db);
        // '01' is the only department at the start, so departments the import creates get the
        // codes that follow it, 02 and 03 in FixturesRowByRow.
        db->execute("INSERT INTO DEPT (DEPTID,DEPNAM,DEPFIL) VALUES ('01','Office','')");
        // An active employee, one who left before the period, one who left
        // on its first day.
        db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPLEA) VALUES "
                    "('B001','00000070','Active','01',?,NULL),"
                    "('C001','00000071','Gone','01',?,?),"
                    "('C002','00000072','Leaving','01',?,?)",
            {data::Date::fromYmd(2020, 1, 1), data::Date::fromYmd(2020, 1, 1), data::Date::fromYmd(2026, 2, 27),
                data::Date::fromYmd(2020, 1, 1), data::Date::fromYmd(2026, 3, 1)});
        // The logger is installed after the preparing statements, so only the import's entries are
        // captured; TearDown removes it so later tests do not write into this fixture's log.
        m_log = std::make_shared<CapturingLog>();
        settings::setLogger(m_log);
    }
    void TearDown() override
    {
        settings::setLogger(nullptr);
        DbTest::TearDown();
    }

    ImportOptions options() const
    {
        ImportOptions o;
        // Dereferencing assumes '202603' always parses; with today on 15 March, an entry date the
        // import cannot use becomes 2026-03-15.
        o.period = *data::Period::calendarMonth("202603");
        o.today = kToday;
        return o;
    }

    ImportResult run(const sheetreader::Sheet& sheet, const ImportOptions& o)
    {
        // The sheet's own titles must yield a complete map (checkMap returns empty text), so a
        // fixture whose titles stop matching fails here rather than inside the import.
        const ImportMap map = automaticMap(importFields(*db), sheet.columns);
        EXPECT_EQ(checkMap(importFields(*db), map, sheet.columns), QString());
        return importEmployees(*db, sheet, map, o);
    }

    // Column -> text of the employee with this work number (dates as
    // YYYY-MM-DD); empty when there is none.
    std::map<std::string, std::string> employee(const char* id)
    {
        // Only the columns the tests compare are read, in this SELECT order.
        auto st = db->query("SELECT EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPSEX,EMPSPA,EMPMOB,EMPREM,EMPATT,EMPCLA,EMPRES "
                            "FROM EMPLOYEE WHERE EMPLID=?",
            {data::text(id)});
        std::map<std::string, std::string> out;
        // No matching row yields an empty map, which the tests use to show that a row was skipped.
        if (!st->next())
            return out;
        for (int c = 0; c < st->columnCount(); ++c) {
            // Names are upper-cased so the keys match 'EMPCAR' and the rest however the back end
            // reports column case.
            std::string name = st->columnName(c);
            for (auto& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // NULL becomes '<null>' so it differs from empty text; EMPENT keeps only its first 10
            // characters, so a stored date with a time part still compares as YYYY-MM-DD.
            out[name] = st->isNull(c) ? "<null>" : st->text(c).substr(0, name == "EMPENT" ? 10 : std::string::npos);
        }
        return out;
    }
    std::string departmentCode(const char* name)
    {
        auto st = db->query("SELECT DEPTID FROM DEPT WHERE DEPNAM=?", {data::text(name)});
        // Empty text when no department has that name.
        return st->next() ? st->text(0) : std::string();
    }

    std::shared_ptr<CapturingLog> m_log;
};

TEST_P(ImportTest, FixturesRowByRow)
{
    // The three files hold the same rows in different formats, so every assertion below holds for
    // each of them.
    for (const char* file : {"employees.xlsx", "employees.xls", "employees_gb18030.csv"}) {
        SCOPED_TRACE(file);
        // Each file into the same starting state.
        db->execute("DELETE FROM EMPLOYEE WHERE EMPLID NOT IN ('B001','C001','C002')");
        db->execute("DELETE FROM DEPT WHERE DEPTID<>'01'");
        // The previous file's entries are dropped so the log checks and the size comparison see
        // only this import.
        m_log->entries.clear();

        const sheetreader::ReadResult read = sheetreader::readSheetFile(fixture(file));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        // The titles are the captions: every column maps itself.
        const ImportMap map = automaticMap(importFields(*db), read.sheet.columns);
        // Expected in the order of the offered fields; EMPATT, EMPCLA and EMPRES are not mapped,
        // so their stored values below come from defaults.
        const QStringList mapped{s("EMPLID"), s("EMPCAR"), s("EMPNAM"), s("EMPDEP"), s("EMPENT"), s("EMPSEX"),
            s("EMPSPA"), s("EMPMOB"), s("EMPREM")};
        QStringList fields;
        for (const auto& m : map)
            fields << m.field;
        EXPECT_EQ(fields, mapped);

        const ImportResult r = run(read.sheet, options());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // 5 stored plus 9 skipped accounts for every data row; the skipped rows are the nine rows
        // named in the log lines below, row 7 being stored with today's date.
        EXPECT_EQ(r.stored, 5);
        EXPECT_EQ(r.skipped, 9);
        EXPECT_EQ(r.departmentsCreated, 2);

        // Two rows name one new department: one department, both in it.
        const std::string production = departmentCode("生产部");
        const std::string quality = departmentCode("品质部");
        // The new codes continue after the existing '01'.
        EXPECT_EQ(production, "02");
        EXPECT_EQ(quality, "03");

        auto a1 = employee("A001");
        // EMPCAR is stored padded to eight digits and EMPSPA to ten, e.g. 0000004096.
        EXPECT_EQ(a1["EMPCAR"], "00000042");
        EXPECT_EQ(a1["EMPNAM"], "张三");
        EXPECT_EQ(a1["EMPDEP"], production);
        EXPECT_EQ(a1["EMPENT"], "2008-03-05");
        // EMPSEX holds the code of the sex name given in the sheet, not the name.
        EXPECT_EQ(a1["EMPSEX"], "01");
        EXPECT_EQ(a1["EMPSPA"], "0000004096");
        EXPECT_EQ(a1["EMPMOB"], "13800138000");
        EXPECT_EQ(a1["EMPREM"], "<null>");
        EXPECT_EQ(a1["EMPATT"], "001");
        EXPECT_EQ(a1["EMPCLA"], "001");
        EXPECT_EQ(a1["EMPRES"], "73");

        auto a5 = employee("A005");
        EXPECT_EQ(a5["EMPDEP"], production);
        EXPECT_EQ(a5["EMPENT"], "2008-03-05"); // the text 2008/3/5
        EXPECT_EQ(a5["EMPSEX"], "02");
        EXPECT_EQ(a5["EMPREM"], "住厂");
        EXPECT_EQ(employee("A006")["EMPENT"], "2026-03-15"); // 5.3.2008 is no date: today
        EXPECT_EQ(employee("A006")["EMPDEP"], quality);
        EXPECT_EQ(employee("A010")["EMPDEP"], "01"); // "OFFICE" is Office
        EXPECT_EQ(employee("A010")["EMPENT"], "2026-03-15");
        // C099 may take 00000071 because its holder C001 left on 27 February, before the period;
        // C098 is refused because 72 is held by C002, who left on 1 March, inside it.
        EXPECT_EQ(employee("C099")["EMPCAR"], "00000071"); // held only by someone who left before
        for (const char* id : {"A002", "A004", "A007", "A008", "A009", "C098"})
            EXPECT_TRUE(employee(id).empty()) << id;
        // Work numbers compare without letter case: a001 and c001 were skipped as duplicates of
        // A001 and C001, and B001 was not stored twice.
        EXPECT_EQ(count("EMPLOYEE", "EMPLID='a001' OR EMPLID='c001'"), 0);
        EXPECT_EQ(count("EMPLOYEE", "EMPLID='B001'"), 1);

        // Every skipped row logged with its sheet row (the first data row is
        // row 2) and its reason; then the counts.
        const QString log = m_log->all();
        // ',行号为10' matches only the tail of a skip entry whose text is not checked.
        for (const char* line : {
                 "人事导入:因未设此部门名称：生产部,部门表自动新增一个!",
                 "人事导入:EXCEL表中登记号码为0042已重复,行号为3",
                 "人事导入:EXCEL表中工号为a001已重复,行号为4",
                 "人事导入:EXCEL表中工号、登记号码、姓名或部门为空,行号为5",
                 "人事导入:入职日期不合法,系统自动设为当前日期,行号为7",
                 "人事导入:EXCEL表中性别为未知,没有对应的代码,行号为8",
                 "人事导入:EXCEL表中登记号码为12a不是有效的登记号码,行号为9",
                 ",行号为10",
                 "人事导入:EXCEL表中工号为B001已重复,行号为12",
                 "人事导入:EXCEL表中登记号码为72已重复,行号为14",
                 "人事导入:EXCEL表中工号为c001已重复,行号为15",
                 "人事导入:本次成功导入5人事记录,跳过9行",
             })
            EXPECT_NE(log.indexOf(s(line)), -1) << line << "\n" << log.toStdString();
        // One creation entry per new department, though two rows name the first of them.
        EXPECT_EQ(log.count(s("因未设此部门名称")), 2);
        // The result's log holds as many entries as were written to the logger.
        EXPECT_EQ(r.log.size(), static_cast<qsizetype>(m_log->entries.size()));
    }
}

TEST_P(ImportTest, DefaultsFollowTheConfiguration)
{
    const auto sheet
        = sheetOf({s("工号"), s("登记号码"), s("姓名"), s("部门")}, {{s("D1"), s("5"), s("N"), s("Office")}});
    ImportOptions o = options();
    // Both default flags off: EMPCLA and EMPRES get no value, while EMPATT and an unmapped entry
    // date are still filled.
    o.defaults = {false, false};
    ASSERT_TRUE(run(sheet, o).ok);
    auto d = employee("D1");
    EXPECT_EQ(d["EMPCLA"], "<null>");
    EXPECT_EQ(d["EMPRES"], "<null>");
    EXPECT_EQ(d["EMPENT"], "2026-03-15"); // not mapped: today
    EXPECT_EQ(d["EMPATT"], "001");
}

TEST_P(ImportTest, NothingStoredWhenTheImportStops)
{
    const QStringList titles{s("工号"), s("登记号码"), s("姓名"), s("部门")};
    // Counts before any case: EMPLOYEE must never change, and DEPT must be back to this count once
    // the second case has removed '99'.
    const qint64 employees = count("EMPLOYEE");
    const qint64 departments = count("DEPT");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        QList<QStringList> rows;
        std::function<bool(int, int)> progress;
        const char* message; // part of the error
    };
    // Each case lets the import store something first (a new department or a row) and then stop,
    // so the checks below show that everything was undone.
    const QList<Case> cases = {
        {"a new top-level department after 99",
            [&] { db->execute("INSERT INTO DEPT (DEPTID,DEPNAM,DEPFIL) VALUES ('99','Last','')"); },
            {{s("E1"), s("1"), s("N1"), s("New A")}, {s("E2"), s("2"), s("N2"), s("Office")}}, {}, "New A"},
        {"the database refuses a row in the middle",
            [&] {
                // The first case's '99' is removed so 'New B' can be created; the trigger then
                // makes the second row fail after the first row and the department were written.
                db->execute("DELETE FROM DEPT WHERE DEPTID='99'");
                if (isPg())
                    db->exec("CREATE FUNCTION boom() RETURNS trigger AS $$ BEGIN IF NEW.EMPNAM='boom' THEN RAISE "
                             "EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql; CREATE TRIGGER "
                             "boom BEFORE INSERT ON EMPLOYEE FOR EACH ROW EXECUTE FUNCTION boom()");
                else
                    db->exec("CREATE TRIGGER boom BEFORE INSERT ON EMPLOYEE WHEN NEW.EMPNAM='boom' BEGIN "
                             "SELECT RAISE(ABORT,'refused'); END");
            },
            {{s("E1"), s("1"), s("N1"), s("New B")}, {s("E2"), s("2"), s("boom"), s("Office")},
                {s("E3"), s("3"), s("N3"), s("Office")}},
            {}, "refused"},
        {"cancelled", [] {}, {{s("E1"), s("1"), s("N1"), s("New C")}, {s("E2"), s("2"), s("N2"), s("Office")}},
            [](int done, int) { return done < 2; }, "取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log->entries.clear();
        c.prepare();
        ImportOptions o = options();
        // An empty progress function in the first two cases means no cancelling; in the third it
        // answers false once two rows are done.
        o.progress = c.progress;
        const qint64 departmentsBefore = count("DEPT");
        // Each case uses the same four mandatory titles, so the map is complete and the stop comes
        // from the data.
        const ImportResult r = run(sheetOf(titles, c.rows), o);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.indexOf(s(c.message)), -1) << r.error.toStdString();
        EXPECT_EQ(r.stored, 0);
        EXPECT_EQ(count("EMPLOYEE"), employees);
        // Compared with the count just before the case, since prepare may add a department.
        EXPECT_EQ(count("DEPT"), departmentsBefore);
        // One entry says why; the rows' entries are not written.
        ASSERT_EQ(m_log->entries.size(), 1u);
        // The single entry's text equals the returned error.
        EXPECT_EQ(m_log->entries[0].second, r.error);
    }
    EXPECT_EQ(count("DEPT"), departments);
}

TEST_P(ImportTest, FieldMap)
{
    const auto fields = importFields(*db);
    // The offered fields, the four mandatory ones first.
    QStringList names;
    for (const auto& f : fields)
        names << f.field;
    EXPECT_EQ(names,
        QStringList({s("EMPLID"), s("EMPCAR"), s("EMPNAM"), s("EMPDEP"), s("EMPENT"), s("EMPSEX"), s("EMPSPA"),
            s("EMPIDC"), s("EMPJOB"), s("EMPPLA"), s("EMPNAT"), s("EMPEDU"), s("EMPPOS"), s("EMPTEL"), s("EMPMOB"),
            s("EMPADD"), s("EMPREM")}));
    // Index 3 is EMPDEP, the last mandatory field; index 4, EMPENT, is the first optional one.
    EXPECT_TRUE(fields[3].mandatory);
    EXPECT_FALSE(fields[4].mandatory);

    // Captions in any letter case, field names, and a column nobody wants.
    const QStringList columns{s(" 工号 "), s("empcar"), s("姓名"), s("Remarks"), s("EMPMOB")};
    // Captions match after trimming and regardless of case, and so do field names; 'Remarks'
    // matches no field, and EMPDEP stays in the map with an empty column so checkMap can report
    // it.
    ImportMap map = automaticMap(fields, columns);
    EXPECT_EQ(map,
        ImportMap({{s("EMPLID"), s(" 工号 ")}, {s("EMPCAR"), s("empcar")}, {s("EMPNAM"), s("姓名")}, {s("EMPDEP"), {}},
            {s("EMPMOB"), s("EMPMOB")}}));
    // checkMap names the mandatory field that has no column.
    EXPECT_EQ(checkMap(fields, map, columns), s("请设置部门所对应的EXCEL列!"));

    // The option is a comma list of field=column; a field may be named by its caption, a column
    // matches in any case, and an empty column removes that mapping.
    EXPECT_EQ(applyMapOption(fields, columns, s("EMPDEP=remarks,手机="), map), QString());
    EXPECT_EQ(checkMap(fields, map, columns), QString());
    // The newly set EMPDEP mapping now sits last.
    EXPECT_EQ(map.back(), (FieldMapping{s("EMPDEP"), s("Remarks")}));
    EXPECT_EQ(map.size(), 4); // the mobile number taken out

    struct Bad {
        const char* option;
        const char* message;
    };
    // The errors name the unknown field, the unknown column or the option lacking '=', or report
    // that a mandatory field's column cannot be emptied.
    for (const Bad& b : {Bad{"EMPXXX=工号", "EMPXXX"}, Bad{"EMPNAM=Nowhere", "Nowhere"}, Bad{"EMPNAM", "EMPNAM"},
             Bad{"EMPLID=", "工号为必须导入项"}}) {
        // Each bad option works on a copy, so the valid map survives for the imports below.
        ImportMap copy = map;
        const QString error = applyMapOption(fields, columns, s(b.option), copy);
        EXPECT_NE(error.indexOf(s(b.message)), -1) << b.option << " " << error.toStdString();
    }

    // A sheet without rows, and a map that names a column the sheet lacks.
    EXPECT_FALSE(importEmployees(*db, sheetOf(columns, {}), map, options()).ok);
    // The map names columns such as 'empcar' that this one-column sheet lacks, and the error
    // reports the missing column.
    const ImportResult r = importEmployees(*db, sheetOf({s("工号")}, {{s("X")}}), map, options());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.indexOf(s("所对应的EXCEL列")), -1);
}

TEST_P(ImportTest, HostileWorkbookStoresNothing)
{
    // A file that only looks like a workbook: the reader refuses it, and
    // the import of what it answers stores nothing.
    const QString path = QString::fromStdString(data::test::testFolder()) + QStringLiteral("/broken.xlsx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A zip signature followed by other bytes: an .xlsx by its first bytes that cannot be opened
    // as one.
    f.write("PK\x03\x04 not a workbook");
    f.close();
    const auto read = sheetreader::readSheetFile(path);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.error.isEmpty());
    // Importing whatever sheet the failed read returned, with an empty map, still fails, and the
    // three SetUp employees stay the only rows.
    const ImportResult r = importEmployees(*db, read.sheet, {}, options());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(count("EMPLOYEE"), 3);
}

HORALOG_DB_TEST_SUITE(ImportTest);

} // namespace
