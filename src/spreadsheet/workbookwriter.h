#pragma once
// Writes a table into an .xlsx workbook with libxlsxwriter: the title, the
// subtitle and the extra lines above the table (merged across its columns),
// a header row of column titles, then the rows as they come, one at a time.
// The grids' export and the command line both write through it; it knows
// nothing of windows.
//
//   WorkbookWriter w;
//   if (!w.open(path, columns, options)) ... w.error()
//   for each row: w.addRow(cells.data(), cells.size());
//   if (!w.close()) ... w.error()
//
// Cells are written with their kind: texts as strings (never as formulas: a
// text "=HYPERLINK(...)" stays that text), numbers as numbers, dates and
// times as date values with a date format, booleans as their text "True" or
// "False". Every cell gets thin borders, the column's font, fill, alignment
// and number format. A sheet holds rowsPerSheet rows, its header included;
// further rows continue on "Sheet2", "Sheet3", ... each with its own header.
// The title lines stand on the first sheet only.
//
// Large tables use libxlsxwriter's constant-memory mode: each row goes to a
// temporary file as it is written. That mode cannot merge cells, so the
// title lines are then plain cells with the lines' borders.
//
// The file is written beside the target under a temporary name and renamed
// when complete: a failed export never leaves a half-written file, and an
// existing file is only replaced by a whole one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace horalog::spreadsheet {

constexpr int32_t kNoColor = -1; // colours are 0xRRGGBB

struct Font {
    std::string name = "Arial";
    double size = 10;
    int32_t color = kNoColor;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

enum class Align { General, Left, Center, Right };

// What a column holds; decides the cells' number format.
enum class CellType { Text, Integer, Float, Date, Time, DateTime, Boolean };

struct Column {
    std::string title;
    double width = 10; // in characters
    CellType type = CellType::Text;
    // The column's display format: numbers "0.00", "#,##0"; dates and times
    // "yyyy-mm-dd hh:nn:ss" ("nn" minutes, "z" milliseconds, "ampm"). Empty:
    // the type's default.
    std::string displayFormat;
    Font font;
    int32_t fill = kNoColor;
    Align align = Align::General;
    Font headerFont = Font{"Arial", 10, kNoColor, true};
    int32_t headerFill = kNoColor;
    Align headerAlign = Align::Center;
};

struct Options {
    std::string title; // first line when not blank
    std::string subtitle; // second line when not blank
    std::vector<std::string> extraLines; // one line each below the titles
    std::string sheetName = "Sheet1";
    int rowsPerSheet = 65535; // header included; taken when 2 .. 65535
    bool header = true;
    bool constantMemory = false;
    std::string tmpdir; // constant-memory temporary files; empty: the system's
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string longTimeFormat = "hh:mm:ss";
};

// One cell of a row.
struct Cell {
    enum class Kind { Empty, Text, Number, Date, DateTime, Boolean };
    Kind kind = Kind::Empty;
    std::string_view text; // UTF-8
    double number = 0;
    int32_t days = 0; // Date, DateTime: days since 1970-01-01
    int seconds = 0; // DateTime: seconds since midnight
    bool boolean = false;

    static Cell ofText(std::string_view t)
    {
        Cell c;
        c.kind = Kind::Text;
        c.text = t;
        return c;
    }
    static Cell ofNumber(double d)
    {
        Cell c;
        c.kind = Kind::Number;
        c.number = d;
        return c;
    }
    static Cell ofDate(int32_t daysSince1970, int secondsOfDay = -1)
    {
        Cell c;
        c.kind = secondsOfDay < 0 ? Kind::Date : Kind::DateTime;
        c.days = daysSince1970;
        c.seconds = secondsOfDay < 0 ? 0 : secondsOfDay;
        return c;
    }
};

// The spreadsheet serial number of a day (days since 1899-12-30).
double excelSerial(int32_t daysSince1970, int secondsOfDay = 0);
// A column's date or time format as the spreadsheet writes it: "n" minutes
// become "m", "z" becomes "0", "ampm" and "a/p" become "AM/PM".
std::string excelDateFormat(std::string_view format);
// A number format as the spreadsheet writes it: "S" and "s" escaped.
std::string excelNumberFormat(std::string_view format);

class WorkbookWriter {
public:
    WorkbookWriter();
    ~WorkbookWriter(); // an unclosed workbook is discarded, the target untouched
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Starts the workbook: the first sheet with its title lines and header.
    bool open(const std::string& path, std::vector<Column> columns, Options options);
    // Writes one row; `count` cells in column order (missing ones empty).
    bool addRow(const Cell* cells, size_t count);
    // Writes the file and puts it in place.
    bool close();

    const std::string& error() const { return m_error; }
    int sheetCount() const { return m_sheets; }
    int64_t rowsWritten() const { return m_rows; }

private:
    struct Impl;
    bool newSheet();
    bool fail(const std::string& message);

    std::unique_ptr<Impl> m_impl;
    std::string m_error;
    int m_sheets = 0;
    int64_t m_rows = 0;
};

} // namespace horalog::spreadsheet
