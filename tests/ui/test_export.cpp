// The grid export, files read back by openpyxl: what the grid shows (shown
// columns in view order, every row of the list, also the rows not read yet)
// below the title lines; numbers, dates, booleans and formula-looking texts;
// the sheet split; and the export's dialogs: the proposed name, the
// extension, the question before replacing a file, the message when no
// program opens the file.
#include "texts/language.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "uitestdb.h"
#include "xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;
using horalog::test::readXlsx;
using horalog::test::UiTestDb;
using horalog::test::xlsxCell;
using horalog::test::xlsxSheet;

namespace {

// Builds a GridView over seeded database rows or a memory list, exports it to .xlsx, and reads the
// file back through readXlsx as JSON for cell checks. The file chooser, the message boxes and the
// program that opens the finished file are replaced through setSaveFileChooser,
// setMessageInterceptor and setFileOpener. init installs an opener that records the path and
// reports success, and cleanup removes all three hooks so no test inherits another's. kBegin and
// kBound are 1 January 2024 and 1 February 2024, the date arguments of the daily statement
// together with 31 January.
const data::Date kBegin = data::Date::fromYmd(2024, 1, 1);
const data::Date kBound = data::Date::fromYmd(2024, 2, 1);

QString dir()
{
    // The folder is created on each call, so any test can run first; mkpath succeeds when the
    // folder already exists.
    const QString d = test::testFolder() + "/export";
    QDir().mkpath(d);
    return d;
}

// Adds two employees in one department, each with a daily row for days 1 to `days` of January;
// E02's name is formula-looking text.
void seed(data::Connection& db, int days)
{
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
    db.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT) VALUES "
               "('E01','00000001','张三','01','2020-01-01'),"
               "('E02','00000002','=HYPERLINK(\"http://x\",\"y\")','01','2020-01-01')");
    auto day = db.prepare("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYIN1,DAYWOR,DAYLTI) VALUES (?,?,?,?,?)");
    db.begin();
    for (const char* e : {"E01", "E02"})
        for (int d = 1; d <= days; ++d) {
            // DAYWOR is 7.5 + (d % 2) / 2.0, so 8.0 on odd days and 7.5 on even days; DAYLTI is d
            // % 3, so day 1 gives 8.0 and 1.
            day->bindAll({data::text(e), data::Date::fromYmd(2024, 1, static_cast<unsigned>(d)), data::text("08:00"),
                7.5 + (d % 2) / 2.0, data::integer(d % 3)});
            day->execute();
        }
    db.commit();
}

data::Values dailyArgs()
{
    data::Values v;
    // The seven weekday names come first, followed by bound, begin, bound, begin and 31 January in
    // the statement's parameter order.
    for (const char* d : {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"})
        v.push_back(data::text(d));
    for (const data::Value& x : {data::Value(kBound), data::Value(kBegin), data::Value(kBound), data::Value(kBegin),
             data::Value(data::Date::fromYmd(2024, 1, 31))})
        v.push_back(x);
    return v;
}

QVector<ListColumn> dailyColumns()
{
    // DAYSTA is the tick column and EMPCAR is hidden, so neither reaches the sheet; DAYWOR carries
    // the 0.00 format that the sheet keeps.
    return {ListColumn::mark("DAYSTA"), ListColumn("DAYEMP", "员工资料|工号", 60),
        ListColumn("EMPCAR", "员工资料|卡号", 70).hidden(), ListColumn("EMPNAM", "员工资料|姓名", 140),
        ListColumn("DAYDAT", "工作时间|日期", 80), ListColumn("DAYIN1", "工作时间|进1", 50),
        ListColumn("DAYWOR", "统计结果|出勤", 60).format("0.00").sum(), ListColumn("DAYLTI", "统计结果|迟到次数", 60)};
}

// The message interceptor fills these lists, putting questions in g_asked and every other kind of
// message in g_shown.
QStringList g_asked;
QStringList g_shown;
// This holds the path the file opener was given; it stays empty when no file was opened.
QString g_opened;

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        texts::setResources(nullptr);
        g_asked.clear();
        g_shown.clear();
        g_opened.clear();
        // The default opener succeeds and keeps the path, so tests can check which file was handed
        // on.
        setFileOpener([](const QString& f) {
            g_opened = f;
            return true;
        });
    }
    void cleanup()
    {
        // Empty functions remove the hooks installed by init or by a test.
        setMessageInterceptor({});
        setSaveFileChooser({});
        setFileOpener({});
    }

    // This test runs once per backend row; the "pg" data tag also gives that run its own file
    // name.
    void exportWritesWhatTheGridShows_data() { test::addBackendRows(); }
    void exportWritesWhatTheGridShows()
    {
        HORALOG_OPEN_TEST_DB(t, "export");
        // 31 days for two employees make 62 rows, of which the chunk size below lets the model
        // hold only 10.
        seed(t->db(), 31);
        data::StoredStatements st(t->db());
        GridView grid;
        ListModel* m = grid.setColumns(dailyColumns());
        m->setChunkSize(10); // the export reads the rest itself
        m->openQuery([&] { return st.open(data::Stmt::DailyResults, dailyArgs()); });
        // The operator moved the date before the name.
        grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(4), 2);
        QString proposed;
        // The chosen name has no extension, so the export must append .xlsx.
        const QString chosen = dir() + "/日报" + (QTest::currentDataTag() == QByteArray("pg") ? "-pg" : "");
        // The chooser records the proposed name and returns the chosen one, as a user typing a
        // name would.
        setSaveFileChooser([&](QWidget*, const QString& p) {
            proposed = p;
            return chosen;
        });
        TDBGridEhAsExcel exporter;
        // The extra lines land on rows 3 and 4, under the title and the subtitle.
        exporter.SetExtraLines({"说明一", "说明二"});
        // The old file is removed so no replace question is asked; no interceptor is set in this
        // test.
        QFile::remove(chosen + ".xlsx");
        // ExportGrid asks for the name, writes the file and hands it to the opener, which is why
        // g_opened is checked afterwards.
        QVERIFY(exporter.ExportGrid(&grid, "考勤日报表", "日期:从2024-01-01至2024-01-31", true));
        QVERIFY(proposed.endsWith("/考勤日报表.xlsx"));
        QCOMPARE(exporter.fileName(), chosen + ".xlsx");
        QCOMPARE(g_opened, chosen + ".xlsx");
        // The model still holds its 10 rows, because the export read the remaining 52 on its own.
        QCOMPARE(m->rowCount(), 10);

        const QJsonObject book = readXlsx(chosen + ".xlsx");
        const QJsonObject s = xlsxSheet(book, 0);
        // All 62 rows fit on a single sheet.
        QCOMPARE(book["sheets"].toArray().size(), 1);
        QCOMPARE(xlsxCell(s, 1, 1)["v"].toString(), QStringLiteral("考勤日报表"));
        QCOMPARE(xlsxCell(s, 2, 1)["v"].toString(), QStringLiteral("日期:从2024-01-01至2024-01-31"));
        QCOMPARE(xlsxCell(s, 3, 1)["v"].toString(), QStringLiteral("说明一"));
        QCOMPARE(xlsxCell(s, 4, 1)["v"].toString(), QStringLiteral("说明二"));
        // A list not read to its end goes out in constant memory: the title
        // lines are plain cells.
        QCOMPARE(s["merged"].toArray().size(), 0);
        // Shown columns in view order, the hidden card column and the tick left out.
        const QStringList header{
            "员工资料|工号", "工作时间|日期", "员工资料|姓名", "工作时间|进1", "统计结果|出勤", "统计结果|迟到次数"};
        // The header sits on row 5, after the four title lines, and the date moved by the operator
        // is column 2.
        for (int c = 0; c < header.size(); ++c)
            QCOMPARE(xlsxCell(s, 5, c + 1)["v"].toString(), header.at(c));
        QCOMPARE(s["max_col"].toInt(), header.size());
        // The last row is 5 + 31 days × 2 employees = 67.
        QCOMPARE(s["max_row"].toInt(), 5 + 62);
        // Every row, typed.
        QCOMPARE(xlsxCell(s, 6, 1)["v"].toString(), QStringLiteral("E01"));
        // Dates are written as date cells, type "d", and read back as ISO timestamps.
        QCOMPARE(xlsxCell(s, 6, 2)["t"].toString(), QStringLiteral("d"));
        QCOMPARE(xlsxCell(s, 6, 2)["v"].toString(), QStringLiteral("2024-01-01T00:00:00"));
        QCOMPARE(xlsxCell(s, 6, 4)["v"].toString(), QStringLiteral("08:00"));
        QCOMPARE(xlsxCell(s, 6, 5)["t"].toString(), QStringLiteral("n"));
        // On day 1, DAYWOR is 7.5 + 0.5 = 8.0, a number cell that keeps the column's 0.00 format.
        QCOMPARE(xlsxCell(s, 6, 5)["v"].toDouble(), 8.0);
        QCOMPARE(xlsxCell(s, 6, 5)["fmt"].toString(), QStringLiteral("0.00"));
        // On day 1, DAYLTI is 1 % 3 = 1.
        QCOMPARE(xlsxCell(s, 6, 6)["v"].toDouble(), 1.0);
        // Row 67 is E02 on 31 January, the last row of the statement's order.
        QCOMPARE(xlsxCell(s, 67, 1)["v"].toString(), QStringLiteral("E02"));
        QCOMPARE(xlsxCell(s, 67, 2)["v"].toString(), QStringLiteral("2024-01-31T00:00:00"));
        // A name that looks like a formula stays that name.
        QCOMPARE(xlsxCell(s, 67, 3)["t"].toString(), QStringLiteral("s"));
        QCOMPARE(xlsxCell(s, 67, 3)["v"].toString(), QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"));
    }

    void longListsSplitIntoSheets()
    {
        GridView grid;
        ListModel* m = grid.setColumns({ListColumn("SECTID", "编号"), ListColumn("SECTIN", "签到"),
            ListColumn("HOLDAT", "日期"), ListColumn("LEABEG", "开始")});
        QVector<QStringList> rows;
        // There are 25 rows: odd i has SECTIN "1" and an 08:15 time, even i has "0" and midnight.
        for (int i = 0; i < 25; ++i)
            rows << QStringList{QString::number(i + 1), i % 2 ? "1" : "0", "2024-03-01",
                i % 2 ? "2024-03-01 08:15:00" : "2024-03-01 00:00:00"};
        // With a chunk size of 7, rows are still unread when the export starts.
        m->setChunkSize(7);
        m->open(std::make_unique<MemorySource>(QStringList{"SECTID", "SECTIN", "HOLDAT", "LEABEG"}, rows));
        TDBGrid2Excel w;
        // Ten rows per sheet include the repeated header line, so each sheet holds 9 data rows and
        // 25 rows need 3 sheets (9 + 9 + 7).
        w.RowsPerSheet = 10;
        w.Title = "   "; // blank: no title row
        const QString file = dir() + "/split.xlsx";
        // error() puts the reason for a failed save into the test log.
        QVERIFY2(w.SaveToFile(&grid, file), qPrintable(w.error()));
        QCOMPARE(w.sheetCount(), 3);
        const QJsonArray sheets = readXlsx(file)["sheets"].toArray();
        QCOMPARE(sheets.size(), 3);
        const QJsonObject first = sheets.at(0).toObject();
        QCOMPARE(xlsxCell(first, 1, 1)["v"].toString(), QStringLiteral("编号"));
        // The first sheet holds the header and 9 rows, with no title line above.
        QCOMPARE(first["max_row"].toInt(), 10);
        // Booleans as their edit text.
        QCOMPARE(xlsxCell(first, 2, 2)["v"].toString(), QStringLiteral("False"));
        QCOMPARE(xlsxCell(first, 3, 2)["v"].toString(), QStringLiteral("True"));
        // Row 2 is i = 0, a midnight time, which gets a date-only format; row 3 is i = 1 with
        // 08:15 and keeps the time part.
        QCOMPARE(xlsxCell(first, 2, 4)["fmt"].toString(), QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(xlsxCell(first, 3, 4)["fmt"].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        const QJsonObject third = sheets.at(2).toObject();
        // Sheets are named by position, so the third is Sheet3.
        QCOMPARE(third["name"].toString(), QStringLiteral("Sheet3"));
        QCOMPARE(xlsxCell(third, 1, 1)["v"].toString(), QStringLiteral("编号"));
        // The third sheet holds the header and the last 7 rows, the final one being the 25th.
        QCOMPARE(third["max_row"].toInt(), 8);
        QCOMPARE(xlsxCell(third, 8, 1)["v"].toString(), QStringLiteral("25"));
        // Forcing constant memory gives the same cells.
        w.Memory = TDBGrid2Excel::MemoryMode::Constant;
        // The second save goes through the constant-memory path and must produce the same last
        // cell.
        QVERIFY(w.SaveToFile(&grid, file));
        QVERIFY(w.usedConstantMemory());
        QCOMPARE(
            xlsxCell(readXlsx(file)["sheets"].toArray().at(2).toObject(), 8, 1)["v"].toString(), QStringLiteral("25"));
    }

    void anyModelExportsItsTexts()
    {
        QStandardItemModel model(2, 2);
        // A plain QStandardItemModel becomes exportable once field names are attached; the header
        // texts come from headerData.
        setFieldNames(&model, {"A", "B"});
        model.setHeaderData(0, Qt::Horizontal, "甲");
        model.setHeaderData(1, Qt::Horizontal, "乙");
        model.setItem(0, 0, new QStandardItem("x"));
        model.setItem(1, 1, new QStandardItem("y"));
        GridView grid;
        grid.setModel(&model);
        TDBGrid2Excel w;
        const QString file = dir() + "/plain.xlsx";
        QVERIFY(w.SaveToFile(&grid, file));
        const QJsonObject s = xlsxSheet(readXlsx(file), 0);
        // With no title set, row 1 is the header and the data starts on row 2.
        QCOMPARE(xlsxCell(s, 1, 2)["v"].toString(), QStringLiteral("乙"));
        QCOMPARE(xlsxCell(s, 2, 1)["v"].toString(), QStringLiteral("x"));
        QCOMPARE(xlsxCell(s, 3, 2)["v"].toString(), QStringLiteral("y"));
    }

    void theExportsDialogs()
    {
        // Every question is answered No for now.
        setMessageInterceptor([](MessageKind kind, const QString& text) {
            (kind == MessageKind::Question ? g_asked : g_shown) << text;
            return false; // No
        });
        GridView grid;
        ListModel* m = grid.setColumns({ListColumn("EMPLID", "工号")});
        m->open(std::make_unique<MemorySource>(QStringList{"EMPLID"}, QVector<QStringList>{{"E1"}}));
        TDBGridEhAsExcel exporter;

        // Cancelled: nothing written.
        setSaveFileChooser([](QWidget*, const QString&) { return QString(); });
        // An empty name from the chooser cancels the export, so it returns false and nothing is
        // handed to the opener.
        QVERIFY(!exporter.ExportGrid(&grid, "部门一览表", {}, false));
        QVERIFY(g_opened.isEmpty());

        // ".xlsx" appended only when missing, whatever its case.
        QCOMPARE(TDmExport::withExtension("/a/list.xls"), QStringLiteral("/a/list.xls.xlsx"));
        QCOMPARE(TDmExport::withExtension("/a/list.XLSX"), QStringLiteral("/a/list.XLSX"));
        // A blank or empty title proposes no name.
        QCOMPARE(TDmExport::proposedName(""), QString());
        QCOMPARE(TDmExport::proposedName("  "), QString());
        // Slashes become underscores so the proposal stays a single file name; the dots are kept.
        QCOMPARE(TDmExport::proposedName("a/../b"), QStringLiteral("a_.._b.xlsx"));

        // An existing file is replaced only after a Yes.
        const QString file = dir() + "/existing.xlsx";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        setSaveFileChooser([&](QWidget*, const QString&) { return file; });
        // The file exists and the answer is No, so the export returns false and the old bytes
        // stay.
        QVERIFY(!exporter.ExportGrid(&grid, "部门一览表", {}, false));
        QCOMPARE(g_asked.size(), 1);
        // The question names the file that would be replaced.
        QVERIFY(g_asked.first().contains(file));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
        setMessageInterceptor([](MessageKind kind, const QString& text) {
            (kind == MessageKind::Question ? g_asked : g_shown) << text;
            return true; // Yes
        });
        // No program opens the file: it stays, and the message says where.
        setFileOpener([](const QString&) { return false; });
        // The answer is now Yes and the opener fails, yet the export still returns true because
        // the file was written.
        QVERIFY(exporter.ExportGrid(&grid, "部门一览表", {}, false));
        // Row 1 holds the title, so the header 工号 is on row 2.
        QCOMPARE(xlsxCell(xlsxSheet(readXlsx(file), 0), 2, 1)["v"].toString(), QStringLiteral("工号"));
        QCOMPARE(g_shown.size(), 1);
        QVERIFY(g_shown.first().contains(QStringLiteral("文件已保存到")));
        // The message gives the absolute path with native separators.
        QVERIFY(g_shown.first().contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));

        // A file that cannot be written: the message, nothing else.
        g_shown.clear();
        // A path inside folders that do not exist makes the write fail.
        setSaveFileChooser([&](QWidget*, const QString&) { return dir() + "/no/such/folder/x"; });
        QVERIFY(!exporter.ExportGrid(&grid, "部门一览表", {}, false));
        QCOMPARE(g_shown.size(), 1);
        // The failure produces one message starting with 导出失败 and a false return.
        QVERIFY(g_shown.first().startsWith(QStringLiteral("导出失败")));
    }
};

QTEST_MAIN(TestExport)
#include "test_export.moc"
