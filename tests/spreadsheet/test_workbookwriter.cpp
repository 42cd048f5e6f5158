// The workbook writer, read back by openpyxl: title lines above the header
// (merged, or plain cells in constant-memory mode), cells by kind (numbers,
// dates, date-times, booleans as text, formula-looking texts as texts),
// formats, fonts, fills and borders, the sheet split with its own header on
// every sheet, and failures that leave the target alone.
#include "spreadsheet/workbookwriter.h"
#include "xlsxreader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <filesystem>
#include <string>

using namespace horalog::spreadsheet;
using horalog::test::readXlsx;
using horalog::test::readXlsxSummary;
using horalog::test::xlsxCell;
using horalog::test::xlsxSheet;

namespace {

// Workbooks go straight into HORALOG_TEST_DIR when it is set, otherwise into a horalog-xlsx folder
// under the system temp folder. mkpath runs on every call, and its result is not checked.
QString folder()
{
    const QString dir = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/horalog-xlsx");
    QDir().mkpath(dir);
    return dir;
}

std::string path(const char* name)
{
    // Files sit directly in that folder, so a name used twice replaces the earlier workbook.
    // OtherSheetNamesCountOn relies on this when it writes names.xlsx a second time.
    return (folder() + "/" + name).toStdString();
}

// There is one column per cell kind the writer handles, in the order row() fills them. The first
// is a text with its own font, colour, fill, width and left alignment. Then come a float shown as
// "0.00" and right-aligned, a date, and a date-time with no format, whose display follows the time
// of day. Last are a boolean and a date-time whose format uses "nn" for minutes; it reaches the
// file as "hh:mm".
std::vector<Column> columns()
{
    Column id;
    id.title = "工号";
    id.width = 8.6;
    id.font = Font{"Arial", 10, 0x0000FF};
    id.fill = 0xFFFF00;
    id.align = Align::Left;
    Column hours;
    hours.title = "统计结果|出勤";
    hours.type = CellType::Float;
    hours.displayFormat = "0.00";
    hours.align = Align::Right;
    Column day;
    day.title = "日期";
    day.type = CellType::Date;
    Column begin;
    begin.title = "开始时间";
    begin.type = CellType::DateTime;
    Column flag;
    flag.title = "签到";
    flag.type = CellType::Boolean;
    Column punch;
    punch.title = "时间";
    punch.type = CellType::DateTime;
    punch.displayFormat = "yyyy-mm-dd hh:nn";
    return {id, hours, day, begin, flag, punch};
}

// The cells keep a view of `id`: the caller keeps the text alive.
std::vector<Cell> row(std::string_view id, double hours, int32_t day, int seconds, bool flag)
{
    // The boolean cell is set up by hand: its kind and its value, with everything else left at the
    // defaults.
    Cell b;
    b.kind = Cell::Kind::Boolean;
    b.boolean = flag;
    // Columns 4 and 6 get the same date-time. One row therefore shows both the automatic format of
    // column 4 and the fixed format of column 6.
    return {Cell::ofText(id), Cell::ofNumber(hours), Cell::ofDate(day), Cell::ofDate(day, seconds), b,
        Cell::ofDate(day, seconds)};
}

// Day numbers are counted so that day 0 is serial 25569, as the last test shows. This day is the
// date of row 1, and each later row of write() adds one.
constexpr int32_t kJan2 = 19724; // 2024-01-02

// Row i (counted from 0) gets the id "E<i+1>" and hours 8, 7, 6 repeating. Its day is kJan2+i. Odd
// i get 08:30 and a true flag; even i get midnight and false. On the first failing open or addRow
// it returns false without calling close.
bool write(const std::string& file, const Options& o, int rows)
{
    WorkbookWriter w;
    if (!w.open(file, columns(), o))
        return false;
    // One string is reused for every id. The cells only view it, so each row must be handed to
    // addRow before the next assignment changes the text.
    std::string id;
    for (int i = 0; i < rows; ++i) {
        id = "E" + std::to_string(i + 1);
        const auto r = row(id, 8 - i % 3, kJan2 + i, i % 2 ? 8 * 3600 + 30 * 60 : 0, i % 2);
        if (!w.addRow(r.data(), r.size()))
            return false;
    }
    return w.close();
}

} // namespace

TEST(WorkbookWriter, TitleLinesHeaderAndCellsByKind)
{
    // The title, the subtitle and two extra lines fill rows 1 to 4, each merged across the six
    // columns A to F. The header takes row 5 and the three data rows take rows 6 to 8, hence
    // max_row 8.
    Options o;
    o.title = "考勤日报表";
    o.subtitle = "日期:从2024-01-01至2024-01-31";
    o.extraLines = {"001 正常班", "000 休息"};
    const std::string file = path("kinds.xlsx");
    WorkbookWriter w;
    ASSERT_TRUE(w.open(file, columns(), o));
    auto r = row("E001", 7.5, kJan2, 0, true);
    ASSERT_TRUE(w.addRow(r.data(), r.size()));
    // The formula text is held in a named string because row() keeps only a view of it, and the
    // cells must still point at live text when addRow reads them.
    const std::string formula = "=HYPERLINK(\"http://x\",\"y\")";
    r = row(formula, 8, kJan2 + 1, 8 * 3600 + 30 * 60, false);
    ASSERT_TRUE(w.addRow(r.data(), r.size()));
    // A row shorter than the columns is accepted. Its missing cells come out empty but still
    // bordered, as the checks on row 8 show.
    std::vector<Cell> partial = {Cell::ofText("E003")}; // the others empty
    ASSERT_TRUE(w.addRow(partial.data(), partial.size()));
    ASSERT_TRUE(w.close()) << w.error();
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));

    const QJsonObject book = readXlsx(QString::fromStdString(file));
    ASSERT_FALSE(book.isEmpty());
    const QJsonObject s = xlsxSheet(book, 0);
    EXPECT_EQ(s["name"].toString(), "Sheet1");
    EXPECT_EQ(s["max_row"].toInt(), 8);
    const QJsonArray merged = s["merged"].toArray();
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged.at(0).toString(), "A1:F1");
    EXPECT_EQ(merged.at(3).toString(), "A4:F4");
    EXPECT_EQ(xlsxCell(s, 1, 1)["v"].toString(), "考勤日报表");
    EXPECT_EQ(xlsxCell(s, 1, 1)["align"].toString(), "center");
    EXPECT_TRUE(xlsxCell(s, 1, 1)["font"].toObject()["bold"].toBool());
    EXPECT_EQ(xlsxCell(s, 2, 1)["v"].toString(), "日期:从2024-01-01至2024-01-31");
    EXPECT_EQ(xlsxCell(s, 3, 1)["v"].toString(), "001 正常班");
    EXPECT_EQ(xlsxCell(s, 4, 1)["v"].toString(), "000 休息");

    // Header.
    EXPECT_EQ(xlsxCell(s, 5, 1)["v"].toString(), "工号");
    EXPECT_EQ(xlsxCell(s, 5, 2)["v"].toString(), "统计结果|出勤");
    EXPECT_EQ(xlsxCell(s, 5, 1)["fmt"].toString(), "@");
    EXPECT_TRUE(xlsxCell(s, 5, 1)["font"].toObject()["bold"].toBool());
    EXPECT_EQ(xlsxCell(s, 5, 3)["border"].toArray().at(0).toString(), "thin");

    // Data: numbers as numbers, dates as dates, booleans as their text.
    EXPECT_EQ(xlsxCell(s, 6, 1)["t"].toString(), "s");
    EXPECT_EQ(xlsxCell(s, 6, 2)["t"].toString(), "n");
    EXPECT_EQ(xlsxCell(s, 6, 2)["v"].toDouble(), 7.5);
    EXPECT_EQ(xlsxCell(s, 6, 2)["fmt"].toString(), "0.00");
    EXPECT_EQ(xlsxCell(s, 6, 2)["align"].toString(), "right");
    EXPECT_EQ(xlsxCell(s, 6, 3)["t"].toString(), "d");
    EXPECT_EQ(xlsxCell(s, 6, 3)["v"].toString(), "2024-01-02T00:00:00");
    EXPECT_EQ(xlsxCell(s, 6, 3)["fmt"].toString(), "yyyy-mm-dd");
    // A date-time at midnight shows its day; another shows the time as well.
    EXPECT_EQ(xlsxCell(s, 6, 4)["fmt"].toString(), "yyyy-mm-dd");
    EXPECT_EQ(xlsxCell(s, 7, 4)["v"].toString(), "2024-01-03T08:30:00");
    EXPECT_EQ(xlsxCell(s, 7, 4)["fmt"].toString(), "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(xlsxCell(s, 7, 6)["fmt"].toString(), "yyyy-mm-dd hh:mm");
    EXPECT_EQ(xlsxCell(s, 6, 5)["t"].toString(), "s");
    EXPECT_EQ(xlsxCell(s, 6, 5)["v"].toString(), "True");
    EXPECT_EQ(xlsxCell(s, 7, 5)["v"].toString(), "False");
    // A text that looks like a formula stays that text.
    EXPECT_EQ(xlsxCell(s, 7, 1)["t"].toString(), "s");
    EXPECT_EQ(xlsxCell(s, 7, 1)["v"].toString(), "=HYPERLINK(\"http://x\",\"y\")");
    // Empty cells keep their borders.
    EXPECT_TRUE(xlsxCell(s, 8, 2)["v"].isNull());
    EXPECT_EQ(xlsxCell(s, 8, 2)["border"].toArray().at(3).toString(), "thin");
    // The column's font, colour, fill and width.
    const QJsonObject font = xlsxCell(s, 6, 1)["font"].toObject();
    EXPECT_EQ(font["name"].toString(), "Arial");
    // openpyxl reports colours as ARGB. The 0x0000FF font colour therefore comes back as
    // "FF0000FF", with an opaque alpha in front, and the fill 0xFFFF00 comes back as "FFFFFF00".
    EXPECT_EQ(font["color"].toString(), "FF0000FF");
    EXPECT_EQ(xlsxCell(s, 6, 1)["fill"].toString(), "FFFFFF00");
    // The stored width is compared within 0.7 of the 8.6 asked for, not for equality.
    EXPECT_NEAR(s["widths"].toObject()["A"].toDouble(), 8.6, 0.7);
}

TEST(WorkbookWriter, BlankTitleGivesNoTitleRow)
{
    // A title made only of spaces counts as no title: there is no title row and no merge. The
    // header is row 1 and the single data row is row 2.
    Options o;
    o.title = "   ";
    const std::string file = path("blank.xlsx");
    ASSERT_TRUE(write(file, o, 1));
    const QJsonObject s = xlsxSheet(readXlsx(QString::fromStdString(file)), 0);
    EXPECT_EQ(xlsxCell(s, 1, 1)["v"].toString(), "工号");
    EXPECT_EQ(s["max_row"].toInt(), 2);
    EXPECT_TRUE(s["merged"].toArray().isEmpty());
}

TEST(WorkbookWriter, SheetsSplitWithTheirOwnHeader)
{
    // Both write modes must split the same way. Only the title row differs: merged in normal mode,
    // a plain bordered cell in constant-memory mode.
    for (const bool constant : {false, true}) {
        SCOPED_TRACE(constant ? "constant memory" : "normal");
        Options o;
        o.title = "打卡记录一览表";
        // The limit counts the header and the data rows, not the title. Sheet 1 holds the title,
        // the header and E1 to E4, six rows in all. Sheet 2 holds a header and E5 to E8. Sheet 3
        // holds a header, E9 and E10, three rows. The title appears on the first sheet only.
        o.rowsPerSheet = 5; // header and four rows
        o.constantMemory = constant;
        const std::string file = path(constant ? "split-constant.xlsx" : "split.xlsx");
        ASSERT_TRUE(write(file, o, 10));
        const QJsonObject book = readXlsx(QString::fromStdString(file));
        const QJsonArray sheets = book["sheets"].toArray();
        ASSERT_EQ(sheets.size(), 3);
        const QJsonObject first = sheets.at(0).toObject();
        EXPECT_EQ(first["name"].toString(), "Sheet1");
        EXPECT_EQ(sheets.at(1).toObject()["name"].toString(), "Sheet2");
        EXPECT_EQ(sheets.at(2).toObject()["name"].toString(), "Sheet3");
        EXPECT_EQ(xlsxCell(first, 1, 1)["v"].toString(), "打卡记录一览表");
        // Constant memory cannot merge: the title is a plain cell with the
        // line's borders across the columns.
        EXPECT_EQ(first["merged"].toArray().size(), constant ? 0 : 1);
        if (constant) {
            EXPECT_EQ(xlsxCell(first, 1, 6)["border"].toArray().at(3).toString(), "thin");
        }
        EXPECT_EQ(first["max_row"].toInt(), 6);
        EXPECT_EQ(xlsxCell(first, 2, 1)["v"].toString(), "工号");
        EXPECT_EQ(xlsxCell(first, 6, 1)["v"].toString(), "E4");
        const QJsonObject second = sheets.at(1).toObject();
        EXPECT_EQ(xlsxCell(second, 1, 1)["v"].toString(), "工号");
        EXPECT_EQ(xlsxCell(second, 2, 1)["v"].toString(), "E5");
        EXPECT_EQ(xlsxCell(second, 2, 2)["t"].toString(), "n");
        const QJsonObject third = sheets.at(2).toObject();
        EXPECT_EQ(third["max_row"].toInt(), 3);
        EXPECT_EQ(xlsxCell(third, 3, 1)["v"].toString(), "E10");
    }
}

TEST(WorkbookWriter, AFullSheetHolds65535RowsWithItsHeader)
{
    // Apart from constant memory the options stay at their defaults: no title and no explicit
    // limit. The expected counts show a sheet breaking after 65535 rows, header included. Sheet 1
    // therefore holds the header and E1 to E65534, and E65535 opens a second sheet under a
    // repeated header.
    Options o;
    o.constantMemory = true;
    const std::string file = path("full.xlsx");
    WorkbookWriter w;
    const std::vector<Column> all = columns();
    // Only the first two columns are used: the styled text and the float.
    std::vector<Column> two(all.begin(), all.begin() + 2);
    ASSERT_TRUE(w.open(file, two, o));
    std::string id;
    for (int i = 1; i <= 65535; ++i) {
        id = "E" + std::to_string(i);
        const Cell cells[2] = {Cell::ofText(id), Cell::ofNumber(i)};
        ASSERT_TRUE(w.addRow(cells, 2));
    }
    ASSERT_TRUE(w.close()) << w.error();
    EXPECT_EQ(w.sheetCount(), 2);
    // The summary gives each sheet only its row count, its first two rows and its last row. That
    // is all this check reads.
    const QJsonObject book = readXlsxSummary(QString::fromStdString(file));
    const QJsonArray sheets = book["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(0).toObject()["rows"].toInt(), 65535);
    EXPECT_EQ(sheets.at(0).toObject()["last"].toArray().at(0).toString(), "E65534");
    EXPECT_EQ(sheets.at(1).toObject()["rows"].toInt(), 2);
    EXPECT_EQ(sheets.at(1).toObject()["first"].toArray().at(0).toArray().at(0).toString(), "工号");
    EXPECT_EQ(sheets.at(1).toObject()["last"].toArray().at(1).toDouble(), 65535.0);
}

TEST(WorkbookWriter, OtherSheetNamesCountOn)
{
    Options o;
    o.sheetName = "Data";
    // A limit of 2 leaves room for the header and one data row, so three rows make three sheets.
    // Later sheets take the given name with 2 and then 3 appended.
    o.rowsPerSheet = 2;
    const std::string file = path("names.xlsx");
    ASSERT_TRUE(write(file, o, 3));
    const QJsonArray sheets = readXlsx(QString::fromStdString(file))["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets.at(0).toObject()["name"].toString(), "Data");
    EXPECT_EQ(sheets.at(1).toObject()["name"].toString(), "Data2");
    EXPECT_EQ(sheets.at(2).toObject()["name"].toString(), "Data3");
    // A limit outside 2..65535 keeps one sheet.
    o.rowsPerSheet = 1;
    ASSERT_TRUE(write(file, o, 3));
    EXPECT_EQ(readXlsx(QString::fromStdString(file))["sheets"].toArray().size(), 1);
}

TEST(WorkbookWriter, AVeryLongTextIsCutToWhatACellHolds)
{
    const std::string file = path("long.xlsx");
    WorkbookWriter w;
    Options o;
    // With one default column, the header takes row 1 and the long text lands in row 2.
    ASSERT_TRUE(w.open(file, {Column{}}, o));
    std::string text;
    // This writes 40000 copies of a character that is three bytes in UTF-8, 120000 bytes in all.
    // The cell comes back with 32767 characters, each one UTF-16 unit here, so the cut counts
    // characters, not bytes.
    for (int i = 0; i < 40000; ++i)
        text += "考";
    const Cell c = Cell::ofText(text);
    ASSERT_TRUE(w.addRow(&c, 1));
    ASSERT_TRUE(w.close()) << w.error();
    const QJsonObject s = xlsxSheet(readXlsx(QString::fromStdString(file)), 0);
    EXPECT_EQ(xlsxCell(s, 2, 1)["v"].toString().size(), 32767);
}

TEST(WorkbookWriter, FailuresLeaveTheTargetAlone)
{
    // A folder that does not exist.
    WorkbookWriter w;
    // Opening inside a folder that does not exist still succeeds. The failure shows only at close,
    // which returns false and leaves an error text.
    ASSERT_TRUE(w.open(path("missing/x.xlsx"), columns(), Options{}));
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.error().empty());

    // A workbook given up before it is closed never reaches the file.
    const std::string file = path("kept.xlsx");
    {
        // The target holds known bytes beforehand, so any write that reached it would change what
        // is read back at the end.
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old file");
    }
    {
        // This writer goes out of scope after open and one addRow, without close. The old content
        // must stay, and no ".part" file may remain beside it.
        WorkbookWriter abandoned;
        ASSERT_TRUE(abandoned.open(file, columns(), Options{}));
        const auto r = row("E1", 8, kJan2, 0, true);
        ASSERT_TRUE(abandoned.addRow(r.data(), r.size()));
    }
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the old file"));
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

TEST(WorkbookWriter, FormatsAsTheSpreadsheetWritesThem)
{
    // "nn" becomes the minute code "mm", "zzz" becomes "000", and both "ampm" and "a/p" become
    // "AM/PM". In the number format, a backslash goes before the S of "Sum" while the rest of the
    // word stays as it is.
    EXPECT_EQ(excelDateFormat("yyyy-mm-dd hh:nn:ss.zzz"), "yyyy-mm-dd hh:mm:ss.000");
    EXPECT_EQ(excelDateFormat("h:nn ampm"), "h:mm AM/PM");
    EXPECT_EQ(excelDateFormat("h:nn a/p"), "h:mm AM/PM");
    EXPECT_EQ(excelNumberFormat("0.00 Sum"), "0.00 \\Sum");
    // Day 0 maps to serial 25569. kJan2 at 43200 seconds gives 25569 + 19724 + 43200/86400 =
    // 45293.5.
    EXPECT_DOUBLE_EQ(excelSerial(0), 25569.0);
    EXPECT_DOUBLE_EQ(excelSerial(kJan2, 43200), 45293.5);
}
