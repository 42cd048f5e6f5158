// The spreadsheet reader: committed fixtures written by other programs
// (openpyxl, the BIFF8 writer in fixtures/, GB18030 text), workbooks put
// together here part by part with minizip, and hostile files that must be
// refused with a clear message.
#include "sheetreader/sheetreader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

using namespace horalog::sheetreader;

namespace {

QString fixture(const char* name)
{
    // Fixtures are looked up under HORALOG_SOURCE_DIR, or the current folder when it is unset.
    const char* src = std::getenv("HORALOG_SOURCE_DIR");
    return QString::fromUtf8(src ? src : ".") + QStringLiteral("/tests/sheetreader/fixtures/")
        + QString::fromUtf8(name);
}

QString scratch(const QString& name)
{
    // Falls back to /tmp and creates the folder. Names are fixed, so later calls with the same
    // name reuse the same file.
    const char* dir = std::getenv("HORALOG_TEST_DIR");
    const QString d = QString::fromUtf8(dir ? dir : "/tmp");
    QDir().mkpath(d);
    return d + QLatin1Char('/') + name;
}

QString u(const char* s)
{
    // Shorthand for turning UTF-8 literals, including the Chinese ones, into QString.
    return QString::fromUtf8(s);
}

// One part of a workbook put together here. `body` produces the bytes in
// pieces (so that a part of many megabytes never sits in memory); a declared
// size other than -1 is written into the zip directory as the part's size
// whatever the body holds, and `badCrc` spoils the checksum.
struct Part {
    std::string name;
    // The body is called once with a write callback, and it calls that callback once for each
    // piece of the part.
    std::function<void(const std::function<void(const std::string&)>&)> body;
    // -1 means the real size is declared.
    long long declaredSize = -1;
    bool badCrc = false;
};

Part textPart(std::string name, std::string text)
{
    // The text is captured by copy and written in one piece.
    return {std::move(name), [text](const auto& write) { write(text); }};
}

// Raw deflate of a part whose directory entry is then written by hand.
std::string deflateRaw(const std::string& in, uLong& crc)
{
    // The checksum is taken over the unpacked input, as a zip directory records it.
    crc = crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size()));
    z_stream z{};
    // A negative window size gives raw deflate with no zlib header or trailer, which is the form
    // zip entries store.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so one Z_FINISH call completes the stream; the
    // string is then cut to total_out.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

QByteArray buildZip(const std::vector<Part>& parts)
{
    const QString path = scratch(QStringLiteral("built.xlsx"));
    // Removed first so that the new archive starts empty.
    QFile::remove(path);
    zipFile zf = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    // EXPECT rather than ASSERT, because this function returns a value and ASSERT needs a void
    // function.
    EXPECT_NE(zf, nullptr);
    for (const Part& p : parts) {
        zip_fileinfo info{};
        if (p.declaredSize < 0 && !p.badCrc) {
            // Honest parts are streamed, and minizip works out the size and checksum itself.
            zipOpenNewFileInZip64(zf, p.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
            p.body([&](const std::string& s) { zipWriteInFileInZip(zf, s.data(), static_cast<unsigned>(s.size())); });
            zipCloseFileInZip(zf);
        } else {
            // Dishonest parts are gathered whole, deflated here and stored raw (the last argument
            // of zipOpenNewFileInZip2_64). Closing with an explicit size and checksum lets the
            // directory state a wrong size, or a checksum with its lowest bit flipped.
            std::string all;
            p.body([&](const std::string& s) { all += s; });
            uLong crc = 0;
            const std::string packed = deflateRaw(all, crc);
            zipOpenNewFileInZip2_64(zf, p.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1, 1);
            zipWriteInFileInZip(zf, packed.data(), static_cast<unsigned>(packed.size()));
            zipCloseFileInZipRaw64(
                zf, p.declaredSize < 0 ? all.size() : static_cast<ZPOS64_T>(p.declaredSize), p.badCrc ? crc ^ 1 : crc);
        }
    }
    zipClose(zf, nullptr);
    // The archive is read back from disk, so the reader receives the bytes that minizip wrote.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The default namespace plus the r: prefix that the r:id attributes of the sheet list use.
const char* kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                  R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

std::string workbookXml(const std::string& sheets, const std::string& pr = {})
{
    // pr is placed before <sheets>, as the date1904 workbookPr is in DateFormats.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook ") + kNs + ">" + pr + "<sheets>" + sheets
        + "</sheets></workbook>";
}

std::string relsXml(const std::string& rels)
{
    return "<?xml version=\"1.0\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        + rels + "</Relationships>";
}

std::string rel(const std::string& id, const std::string& target, const std::string& type = "worksheet")
{
    // The type is appended to the officeDocument relationships URL; worksheet is the default.
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        + type + "\" Target=\"" + target + "\"/>";
}

std::string sheetXml(const std::string& rows)
{
    return std::string("<?xml version=\"1.0\"?><worksheet ") + kNs + "><sheetData>" + rows + "</sheetData></worksheet>";
}

// A workbook of one sheet (sheet1.xml) with shared strings and styles where
// given.
std::vector<Part> oneSheetBook(const std::string& sheet, const std::string& strings = {},
    const std::string& styles = {}, const std::string& workbookPr = {})
{
    // The workbook's relationship targets are relative to xl/. rId2 and rId3 are added only when
    // shared strings or styles are given, and this rels part is pushed last, once all three are
    // known.
    std::string rels = rel("rId1", "worksheets/sheet1.xml");
    std::vector<Part> parts{
        textPart("_rels/.rels", relsXml(rel("rId1", "xl/workbook.xml", "officeDocument"))),
        textPart("xl/workbook.xml", workbookXml(R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/>)", workbookPr)),
        textPart("xl/worksheets/sheet1.xml", sheet),
    };
    if (!strings.empty()) {
        rels += rel("rId2", "sharedStrings.xml", "sharedStrings");
        parts.push_back(textPart(
            "xl/sharedStrings.xml", std::string("<?xml version=\"1.0\"?><sst ") + kNs + ">" + strings + "</sst>"));
    }
    if (!styles.empty()) {
        rels += rel("rId3", "styles.xml", "styles");
        parts.push_back(textPart("xl/styles.xml",
            std::string("<?xml version=\"1.0\"?><styleSheet ") + kNs + ">" + styles + "</styleSheet>"));
    }
    parts.push_back(textPart("xl/_rels/workbook.xml.rels", relsXml(rels)));
    return parts;
}

QStringList rowTexts(const Row& row, int width)
{
    QStringList out;
    // Asks for every column up to width, whether or not the row stores a cell there, so a blank
    // comes out as an empty text and rows compare against full lists.
    for (int c = 0; c < width; ++c)
        out << row.cell(c).text();
    return out;
}

} // namespace

// ---- fixtures written by other programs -------------------------------------

TEST(SheetReaderFixtures, XlsxFromOpenpyxlKeepsTypedCells)
{
    // The first row of the sheet becomes the column titles, so data rows start at number 2.
    const ReadResult r = readSheetFile(fixture("cells.xlsx"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Sheet& s = r.sheet;
    EXPECT_EQ(s.name, u("人员")); // the first sheet, not "第二页"
    EXPECT_EQ(s.columns,
        QStringList({u("工号"), u("姓名"), u("入职日期"), u("登记号码"), u("手机"), u("时刻"), u("在职"), u("工资"),
            u("备注")}));
    ASSERT_EQ(s.rows.size(), 4); // the empty row 5 is left out
    EXPECT_EQ(s.rows[0].number, 2);
    // Row numbers are the sheet's own: the fourth data row is row 6 because empty row 5 is
    // skipped.
    EXPECT_EQ(s.rows[3].number, 6);

    const Row& a = s.rows[0];
    EXPECT_EQ(a.cell(2).kind, Cell::Kind::Date);
    EXPECT_EQ(a.cell(2).date, QDate(2008, 3, 5));
    EXPECT_EQ(a.cell(3).text(), u("42"));
    EXPECT_EQ(a.cell(4).text(), u("13800138000"));
    EXPECT_EQ(a.cell(5).kind, Cell::Kind::Time);
    EXPECT_EQ(a.cell(5).text(), u("08:30:00"));
    EXPECT_EQ(a.cell(6).kind, Cell::Kind::Bool);
    EXPECT_EQ(a.cell(6).text(), u("TRUE"));
    EXPECT_EQ(a.cell(7).text(), u("3.5"));
    EXPECT_TRUE(a.cell(8).isBlank());

    // Text-typed cells stay texts, leading zeros and all.
    const Row& b = s.rows[1];
    EXPECT_EQ(b.cell(2).kind, Cell::Kind::Text);
    EXPECT_EQ(b.cell(2).text(), u("2008/3/5"));
    EXPECT_EQ(b.cell(3).text(), u("0042"));
    EXPECT_EQ(b.cell(6).text(), u("FALSE"));
    EXPECT_EQ(b.cell(7).text(), u("1234.25"));

    const Row& c = s.rows[2];
    EXPECT_EQ(c.cell(2).kind, Cell::Kind::DateTime);
    EXPECT_EQ(c.cell(2).text(), u("2021-12-31 17:45:10"));
    EXPECT_EQ(c.cell(7).text(), u("-7"));

    // A custom Chinese date format; day 1 is the first of January 1900.
    EXPECT_EQ(s.rows[3].cell(2).kind, Cell::Kind::Date);
    // Serial day 1 must map to that first day, not the day after.
    EXPECT_EQ(s.rows[3].cell(2).date, QDate(1900, 1, 1));
}

TEST(SheetReaderFixtures, XlsThroughFreexl)
{
    const ReadResult r = readSheetFile(fixture("cells.xls"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheet.name, u("人员"));
    EXPECT_EQ(r.sheet.columns, QStringList({u("工号"), u("姓名"), u("入职日期"), u("登记号码")}));
    ASSERT_EQ(r.sheet.rows.size(), 3);
    EXPECT_EQ(rowTexts(r.sheet.rows[0], 4), QStringList({u("A001"), u("张三"), u("2008-03-05"), u("42")}));
    EXPECT_EQ(r.sheet.rows[0].cell(2).kind, Cell::Kind::Date);
    EXPECT_EQ(rowTexts(r.sheet.rows[1], 4), QStringList({u("a002"), u("李四"), u("2008/3/5"), u("0042")}));
    // The third data row keeps its sheet number 5.
    EXPECT_EQ(r.sheet.rows[2].number, 5);
    EXPECT_EQ(rowTexts(r.sheet.rows[2], 4), QStringList({u("A004"), u("Wang Wu"), QString(), u("4096.5")}));
}

TEST(SheetReaderFixtures, Gb18030Csv)
{
    const ReadResult r = readSheetFile(fixture("cells_gb18030.csv"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The sheet is named after the file's base name.
    EXPECT_EQ(r.sheet.name, u("cells_gb18030"));
    EXPECT_EQ(r.sheet.columns, QStringList({u("工号"), u("姓名"), u("部门"), u("备注")}));
    ASSERT_EQ(r.sheet.rows.size(), 2);
    EXPECT_EQ(rowTexts(r.sheet.rows[0], 4), QStringList({u("A001"), u("张三"), u("生产部"), u("住厂, 三楼")}));
    EXPECT_EQ(rowTexts(r.sheet.rows[1], 4), QStringList({u("A002"), u("李四"), u("品质部"), u("说\"好\"")}));
}

// ---- text files --------------------------------------------------------------

TEST(SheetReaderCsv, Cases)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList columns;
        QList<QStringList> rows;
        QList<int> numbers;
    };
    const QList<Case> cases = {
        {"UTF-8 with byte-order mark", QByteArray("\xEF\xBB\xBF") + u("工号,姓名\n1,张三\n").toUtf8(),
            {u("工号"), u("姓名")}, {{u("1"), u("张三")}}, {2}},
        {"quoted line break and blank lines", "a,b\r\n\"x\ny\",2\r\n\r\n3,\r\n", {u("a"), u("b")},
            {{u("x\ny"), u("2")}, {u("3"), QString()}}, {2, 4}},
        {"semicolons", "a;b;c\n1;2,5;3\n", {u("a"), u("b"), u("c")}, {{u("1"), u("2,5"), u("3")}}, {2}},
        {"tabs", "a\tb\n1\t2\n", {u("a"), u("b")}, {{u("1"), u("2")}}, {2}},
        {"no final line break, untitled column", "a,,c\n1,2,3", {u("a"), u("F2"), u("c")}, {{u("1"), u("2"), u("3")}},
            {2}},
        {"same title twice", "x,X\n1,2\n", {u("x"), u("X (B)")}, {{u("1"), u("2")}}, {2}},
        {"blanks around plain fields", " a , b \n 1 ,\" 2 \"\n", {u("a"), u("b")}, {{u("1"), u(" 2 ")}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = readCsv(c.bytes);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.sheet.columns, c.columns);
        ASSERT_EQ(r.sheet.rows.size(), c.rows.size());
        for (int i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(rowTexts(r.sheet.rows[i], c.columns.size()), c.rows[i]);
            EXPECT_EQ(r.sheet.rows[i].number, c.numbers[i]);
        }
    }
}

TEST(SheetReaderCsv, RefusesWhatItCannotRead)
{
    // A quote that is never closed is refused with an error that mentions quoting.
    EXPECT_FALSE(readCsv("a,b\n\"open,2\n").ok);
    EXPECT_NE(readCsv("a,b\n\"open,2\n").error.indexOf(u("quoted")), -1);
    // Bytes that are neither UTF-8 nor GB18030 (0x80 alone, 0xFF).
    const ReadResult bad = readCsv("a,b\n\x80\xff,1\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    Limits small;
    small.maxRows = 3;
    // Four lines, counting the title line, are refused under maxRows 3.
    const ReadResult many = readCsv("a\n1\n2\n3\n", small);
    EXPECT_FALSE(many.ok);
    EXPECT_NE(many.error.indexOf(u("more than 3 rows")), -1) << many.error.toStdString();
}

// ---- workbooks put together here --------------------------------------------

TEST(SheetReaderXlsx, SharedStringsRichTextAndEscapes)
{
    // Shared-string indexes: 0 is a plain text. 1 is rich text whose runs join into "张三 " with the
    // trailing blank kept, while its phonetic rPh run is left out. 2 holds the _x000D_ escape,
    // which must become a carriage return. 3 is another plain text.
    const std::string strings = "<si><t>工号</t></si>"
                                "<si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">三 </t></r>"
                                "<rPh sb=\"0\" eb=\"1\"><t>ZHANG</t></rPh></si>"
                                "<si><t>a_x000D_b</t></si>"
                                "<si><t>姓名</t></si>";
    // Row 1 uses strings 0 and 3 as titles. Row 3's cells have no r attribute and so fill the next
    // columns; the third column has no title and becomes F3. The formula cell yields its cached
    // value and the error cell its error text.
    const std::string sheet = sheetXml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>3</v></c></row>)"
                                       R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="s"><v>1</v></c></row>)"
                                       R"(<row r="3"><c t="inlineStr"><is><t>行3</t></is></c><c t="str"><f>A1</f>)"
                                       R"(<v>公式</v></c><c t="e"><v>#N/A</v></c></row>)");
    const ReadResult r = readXlsx(buildZip(oneSheetBook(sheet, strings)));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheet.columns, QStringList({u("工号"), u("姓名"), u("F3")}));
    ASSERT_EQ(r.sheet.rows.size(), 2);
    EXPECT_EQ(rowTexts(r.sheet.rows[0], 2), QStringList({u("a\rb"), u("张三 ")}));
    EXPECT_EQ(rowTexts(r.sheet.rows[1], 3), QStringList({u("行3"), u("公式"), u("#N/A")}));
}

TEST(SheetReaderXlsx, FirstSheetInWorkbookOrder)
{
    // The workbook lists sheet2.xml first; an absolute target names it.
    std::vector<Part> parts{
        textPart("_rels/.rels", relsXml(rel("rId1", "/xl/workbook.xml", "officeDocument"))),
        textPart("xl/workbook.xml",
            workbookXml(R"(<sheet name="前" sheetId="2" r:id="rId7"/><sheet name="后" sheetId="1" r:id="rId1"/>)")),
        textPart("xl/_rels/workbook.xml.rels",
            relsXml(rel("rId1", "worksheets/sheet1.xml") + rel("rId7", "/xl/worksheets/sheet2.xml"))),
        textPart("xl/worksheets/sheet1.xml",
            sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>wrong</t></is></c></row>)")),
        textPart("xl/worksheets/sheet2.xml",
            sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>right</t></is></c></row>)")),
    };
    // The first sheet in workbook order wins over sheetId and file name. Both absolute targets are
    // resolved from the root of the package.
    const ReadResult r = readXlsx(buildZip(parts));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheet.name, u("前"));
    EXPECT_EQ(r.sheet.columns, QStringList({u("right")}));
}

TEST(SheetReaderXlsx, DateFormats)
{
    // Styles: 0 general, 1 built-in date 14, 2 custom "d/m/yy h:mm", 3 a
    // number format with a quoted "d" (not a date), 4 built-in time 20,
    // 5 elapsed hours, 6 Chinese built-in date 57.
    const std::string styles
        = R"(<numFmts><numFmt numFmtId="170" formatCode="d/m/yy h:mm"/><numFmt numFmtId="171" formatCode="0.00&quot; d&quot;"/>)"
          R"(<numFmt numFmtId="172" formatCode="[h]:mm"/></numFmts>)"
          R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>)"
          R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="170"/><xf numFmtId="171"/><xf numFmtId="20"/>)"
          R"(<xf numFmtId="172"/><xf numFmtId="57"/></cellXfs>)";
    const std::string sheet = sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>v</t></is></c></row>)"
                                       R"(<row r="2"><c r="A2" s="1"><v>39512</v></c></row>)"
                                       R"(<row r="3"><c r="A3" s="2"><v>39512.5</v></c></row>)"
                                       R"(<row r="4"><c r="A4" s="3"><v>39512</v></c></row>)"
                                       R"(<row r="5"><c r="A5" s="4"><v>0.75</v></c></row>)"
                                       R"(<row r="6"><c r="A6" s="5"><v>1.5</v></c></row>)"
                                       R"(<row r="7"><c r="A7" s="6"><v>61</v></c></row>)"
                                       R"(<row r="8"><c r="A8" s="0"><v>39512</v></c></row>)"
                                       R"(<row r="9"><c r="A9" s="1"><v>59</v></c></row>)");
    const ReadResult r = readXlsx(buildZip(oneSheetBook(sheet, {}, styles)));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The title row takes row 1, so expected[0] is row 2. 39512 with date style 14 gives
    // 2008-03-05, and .5 adds noon. The quoted " d" leaves a plain number, 0.75 is 18:00, and
    // elapsed [h]:mm on 1.5 shows only 12:00:00. General style keeps 39512. Serials 59 and 61 give
    // 1900-02-28 and 1900-03-01, skipping day 60.
    const QStringList expected{u("2008-03-05"), u("2008-03-05 12:00:00"), u("39512"), u("18:00:00"), u("12:00:00"),
        u("1900-03-01"), u("39512"), u("1900-02-28")};
    ASSERT_EQ(r.sheet.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.sheet.rows[i].cell(0).text(), expected[i]) << "row " << r.sheet.rows[i].number;

    // The 1904 date system counts from the first of January 1904.
    const ReadResult mac = readXlsx(buildZip(oneSheetBook(sheet, {}, styles, R"(<workbookPr date1904="1"/>)")));
    ASSERT_TRUE(mac.ok) << mac.error.toStdString();
    // rows[0] is row 2, whose 39512 is now counted from 1904-01-01.
    EXPECT_EQ(mac.sheet.rows[0].cell(0).date, QDate(1904, 1, 1).addDays(39512));
}

// ---- hostile workbooks ------------------------------------------------------

TEST(SheetReaderHostile, RefusedWithAClearMessage)
{
    // Every hostile sheet keeps this title row, so each refusal is caused by what follows it.
    const std::string title = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>工号</t></is></c></row>)";
    // 300 MB of blanks inside the sheet: packs to a few hundred kilobytes.
    Part bomb = textPart("xl/worksheets/sheet1.xml", "");
    // The body streams 300 writes of 1 MiB of blanks, so the unpacked part never sits in memory
    // here.
    bomb.body = [&](const auto& write) {
        write(std::string("<?xml version=\"1.0\"?><worksheet ") + kNs + "><sheetData>" + title);
        const std::string blanks(1 << 20, ' ');
        for (int i = 0; i < 300; ++i)
            write(blanks);
        write("</sheetData></worksheet>");
    };
    // Every row of a modern sheet filled, 1,048,576 rows.
    Part allRows = textPart("xl/worksheets/sheet1.xml", "");
    allRows.body = [&](const auto& write) {
        write(std::string("<?xml version=\"1.0\"?><worksheet ") + kNs + "><sheetData>" + title);
        std::string chunk;
        // Rows are gathered into chunks and written whenever a chunk passes 1 MiB; the last
        // partial chunk is written with the closing tags.
        for (int r = 2; r <= 1048576; ++r) {
            chunk += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r)
                + "</v></c></row>";
            if (chunk.size() > (1 << 20)) {
                write(chunk);
                chunk.clear();
            }
        }
        write(chunk + "</sheetData></worksheet>");
    };

    // Swaps the given part in for sheet1.xml in an otherwise valid one-sheet book.
    auto withSheet = [&](Part sheet) {
        std::vector<Part> parts = oneSheetBook(sheetXml(title));
        for (Part& p : parts)
            if (p.name == "xl/worksheets/sheet1.xml")
                p = std::move(sheet);
        return buildZip(parts);
    };
    // The real part is about a hundred bytes. A declared size of 20 therefore claims less than the
    // entry holds, 100000 claims more, and badCrc keeps the true size but spoils the checksum.
    auto lying = [&](long long declared, bool badCrc) {
        Part p = textPart("xl/worksheets/sheet1.xml", sheetXml(title + R"(<row r="2"><c r="A2"><v>7</v></c></row>)"));
        p.declaredSize = declared;
        p.badCrc = badCrc;
        return withSheet(p);
    };

    struct Case {
        const char* what;
        QByteArray data;
        const char* message; // a part of the error text
    };
    // Each case must fail with the given words in its error. A single row numbered past the limit
    // is refused just like the million rows, and column XFD exceeds the column limit. The entity
    // case is refused for containing a document type declaration, and the missing-text case points
    // at shared string 5 when only one exists.
    const QList<Case> cases = {
        {"zip bomb", withSheet(bomb), "zip bomb"},
        {"1,048,576 rows", withSheet(allRows), "more than 65536 rows"},
        {"one cell in the last row",
            withSheet(textPart("xl/worksheets/sheet1.xml",
                sheetXml(title + R"(<row r="1048576"><c r="A1048576"><v>1</v></c></row>)"))),
            "more than 65536 rows"},
        {"a cell far to the right",
            withSheet(
                textPart("xl/worksheets/sheet1.xml", sheetXml(title + R"(<row r="2"><c r="XFD2"><v>1</v></c></row>)"))),
            "at most 1024 columns"},
        {"broken XML",
            withSheet(textPart("xl/worksheets/sheet1.xml", sheetXml(title + R"(<row r="2"><c r="A2"><v>1</c></row>)"))),
            "not well-formed XML"},
        {"XML cut short",
            withSheet(textPart("xl/worksheets/sheet1.xml",
                std::string("<?xml version=\"1.0\"?><worksheet ") + kNs + "><sheetData>" + title + "<row r=\"2\">")),
            "not well-formed XML"},
        {"entity expansion",
            withSheet(textPart("xl/worksheets/sheet1.xml",
                "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData>"
                "</worksheet>")),
            "document type declaration"},
        {"entry larger than it declares", lying(20, false), "damaged"},
        {"entry smaller than it declares", lying(100000, false), "damaged"},
        {"checksum", lying(-1, true), "checksum"},
        {"missing text",
            buildZip(oneSheetBook(sheetXml(R"(<row r="1"><c r="A1" t="s"><v>5</v></c></row>)"), "<si><t>x</t></si>")),
            "does not exist"},
        {"rows out of order",
            withSheet(textPart("xl/worksheets/sheet1.xml",
                sheetXml(title + R"(<row r="3"><c r="A3"><v>1</v></c></row><row r="2"><c r="A2"><v>1</v></c></row>)"))),
            "row 2 comes after row 3"},
        {"no workbook part", buildZip({textPart("hello.txt", "hi")}), "no workbook part"},
        {"not a zip at all", QByteArray("PK\x03\x04 this is not really a zip"), "not a valid .xlsx"},
        {"empty", QByteArray(), "not a valid .xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = readXlsx(c.data);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.indexOf(u(c.message)), -1) << r.error.toStdString();
        // A refusal must also come with no rows.
        EXPECT_TRUE(r.sheet.rows.isEmpty());
    }
}

TEST(SheetReaderHostile, FilesOfTheWrongKind)
{
    const QString path = scratch(QStringLiteral("binary.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given explicitly because the literal contains a zero byte, where the const
    // char* constructor would stop.
    f.write(QByteArray("\x01\x02\x00\x03garbage", 11));
    f.close();
    const ReadResult r = readSheetFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.indexOf(u("neither")), -1) << r.error.toStdString();

    const ReadResult missing = readSheetFile(scratch(QStringLiteral("no-such-file.xlsx")));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.indexOf(u("Cannot open")), -1);

    // A compound document that holds no workbook.
    const QString fake = scratch(QStringLiteral("fake.xls"));
    QFile g(fake);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The given header followed by 600 zero bytes, which must still be refused.
    g.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0'));
    g.close();
    EXPECT_FALSE(readSheetFile(fake).ok);

    Limits small;
    small.maxFileBytes = 1000;
    // The committed fixture must be refused under a 1000-byte file limit.
    const ReadResult big = readSheetFile(fixture("cells.xlsx"), small);
    EXPECT_FALSE(big.ok);
    EXPECT_NE(big.error.indexOf(u("larger than")), -1);
}
