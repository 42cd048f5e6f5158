// horalog-cli import-employees on a home folder, as a script runs it: the
// committed fixture, a map given on the command line, and files that are
// refused before anything is stored.
#include "data/connection.h"

#include <QDir>
#include <QFile>

#include "clitest.h"

#include <gtest/gtest.h>

using namespace horalog;

namespace {

QString freshHome(const char* name)
{
    // The import_ prefix keeps these homes apart from other test files' folders under the same
    // HORALOG_TEST_DIR.
    const QString dir
        = QString::fromLocal8Bit(qgetenv("HORALOG_TEST_DIR")) + QStringLiteral("/import_") + QLatin1String(name);
    QDir(dir).removeRecursively();
    return dir;
}

QString fixture(const char* name)
{
    // Fixtures are read in place from the source tree named by HORALOG_SOURCE_DIR.
    return QString::fromLocal8Bit(qgetenv("HORALOG_SOURCE_DIR")) + QStringLiteral("/tests/personnel/fixtures/")
        + QLatin1String(name);
}

int64_t employees(const QString& home, const std::string& where = "1=1")
{
    auto c = data::openSqlite((home + QStringLiteral("/data.db")).toStdString(), false);
    // `where` is pasted into the SQL as it stands; the default 1=1 counts every employee.
    auto st = c->query("SELECT COUNT(*) FROM EMPLOYEE WHERE " + where);
    st->next();
    return st->toInt(0);
}

QString writeFile(const QString& home, const char* name, const QByteArray& bytes)
{
    // Creates `home` first so the file can be written even before init, and returns the path for
    // the command line.
    QDir().mkpath(home);
    const QString path = home + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(CliImport, FixtureWithSkippedRowsExitsPartial)
{
    const QString home = freshHome("fixture");
    ASSERT_EQ(runCli({QStringLiteral("init")}, home).code, 0);
    const CliRun r = runCli({QStringLiteral("import-employees"), fixture("employees.xlsx")}, home);
    // The fixture has 14 rows: 8 stored plus 6 skipped; skipped rows make the run exit 5, and 3
    // departments are created along the way.
    EXPECT_EQ(r.code, 5) << r.err.toStdString();
    EXPECT_NE(r.out.indexOf(QStringLiteral("8 stored, 6 skipped, 3 departments added")), -1) << r.out.toStdString();
    // The report lists each field with its label and the column it was read from.
    EXPECT_NE(r.out.indexOf(QStringLiteral("EMPCAR (登记号码) <- 登记号码")), -1) << r.out.toStdString();
    EXPECT_EQ(employees(home, "EMPLID='A001' AND EMPCAR='00000042'"), 1);

    // The same file again: every row is now a duplicate.
    const CliRun again = runCli({QStringLiteral("import-employees"), fixture("employees.xlsx")}, home);
    // On the second pass the 8 stored rows are duplicates and the 6 bad ones are skipped again,
    // giving 0 stored, 14 skipped, exit 5 again, and the count stays at 8.
    EXPECT_EQ(again.code, 5);
    EXPECT_NE(again.out.indexOf(QStringLiteral("0 stored, 14 skipped")), -1) << again.out.toStdString();
    EXPECT_EQ(employees(home), 8);
}

TEST(CliImport, MapOption)
{
    const QString home = freshHome("map");
    ASSERT_EQ(runCli({QStringLiteral("init")}, home).code, 0);
    // None of this CSV's titles matches a field, so nothing can be mapped without --map.
    const QString csv = writeFile(home, "people.csv", "No,Card,Who,Unit,Mobile\nX1,5,Ann,Plant,139\n");
    const QStringList base{QStringLiteral("import-employees"), csv};

    // Without a map the titles say nothing: refused as a wrong command line.
    const CliRun unmapped = runCli(base, home);
    EXPECT_EQ(unmapped.code, 2);
    EXPECT_NE(unmapped.err.indexOf(QStringLiteral("所对应的EXCEL列")), -1) << unmapped.err.toStdString();
    // The refusal also lists the file's titles, joined by a comma and a space, so a user can write
    // the map from it.
    EXPECT_NE(unmapped.err.indexOf(QStringLiteral("No, Card, Who, Unit, Mobile")), -1);

    // A map to a title the file does not have is refused with the same exit code 2.
    EXPECT_EQ(runCli(base + QStringList{QStringLiteral("--map"), QStringLiteral("EMPLID=Nope")}, home).code, 2);

    // The two --map options combine; "card" matches the title "Card", and a key may be a label
    // such as 姓名 as well as a field name.
    const CliRun mapped = runCli(base
            + QStringList{QStringLiteral("--map"), QStringLiteral("EMPLID=No,EMPCAR=card,姓名=Who,EMPDEP=Unit"),
                QStringLiteral("--map"), QStringLiteral("EMPMOB=Mobile")},
        home);
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    // Card 5 is stored padded to eight digits as 00000005, just as the fixture's A001 ends up with
    // 00000042.
    EXPECT_EQ(employees(home, "EMPLID='X1' AND EMPCAR='00000005' AND EMPNAM='Ann' AND EMPMOB='139'"), 1);
}

TEST(CliImport, UnreadableFilesStoreNothing)
{
    const QString home = freshHome("refused");
    ASSERT_EQ(runCli({QStringLiteral("init")}, home).code, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // The sizes count the bytes in each literal; the .xls bytes contain a zero byte, and without
    // the size QByteArray would stop there.
    const Case cases[] = {
        {"broken.xlsx", QByteArray("PK\x03\x04 broken", 11), "not a valid .xlsx"},
        {"binary.xls", QByteArray("\x01\x02\x00\x03", 4), "neither"},
        {"quote.csv", QByteArray("工号,登记号码,姓名,部门\n\"A1,1,N,D\n"), "quoted"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the file name to any failure inside this loop iteration.
        SCOPED_TRACE(c.name);
        const CliRun r = runCli({QStringLiteral("import-employees"), writeFile(home, c.name, c.bytes)}, home);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.indexOf(QLatin1String(c.message)), -1) << r.err.toStdString();
    }
    // Nothing is stored from any of the three files, not even from the CSV whose header is valid.
    EXPECT_EQ(employees(home), 0);
}

// What a script reads back with employees list after an import.
TEST(CliImport, EmployeesListShowsTheImportedRows)
{
    const QString home = freshHome("list");
    ASSERT_EQ(runCli({QStringLiteral("init")}, home).code, 0);
    // The import exits 5 because six fixture rows are skipped, as in the first test.
    ASSERT_EQ(runCli({QStringLiteral("import-employees"), fixture("employees.xlsx")}, home).code, 5);

    const CliRun tsv = runCli({QStringLiteral("employees"), QStringLiteral("list"), QStringLiteral("--all")}, home);
    ASSERT_EQ(tsv.code, 0) << tsv.err.toStdString();
    const QStringList lines = tsv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Split drops empty parts, so the trailing newline adds no line: one header plus 8 rows is 9.
    ASSERT_EQ(lines.size(), 1 + 8) << tsv.out.toStdString(); // header and the eight stored rows
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("EMPLID\tEMPCAR\t"))) << lines.first().toStdString();
    bool found = false;
    for (const QString& l : lines)
        found = found || l.startsWith(QStringLiteral("A001\t00000042\t"));
    EXPECT_TRUE(found) << tsv.out.toStdString();

    const CliRun csv = runCli({QStringLiteral("employees"), QStringLiteral("list"), QStringLiteral("--all"),
                                  QStringLiteral("--format"), QStringLiteral("csv")},
        home);
    ASSERT_EQ(csv.code, 0);
    EXPECT_TRUE(csv.out.startsWith(QStringLiteral("EMPLID,EMPCAR,"))) << csv.out.toStdString();

    // An unknown --format is a command-line error, exit code 2.
    EXPECT_EQ(
        runCli({QStringLiteral("employees"), QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("xml")},
            home)
            .code,
        2);
}
