/*
 * Writes a table into an .xlsx through libxlsxwriter. open() builds every column's formats once
 * and starts the first sheet, addRow() writes one row at a time and starts a further sheet when
 * the current one is full, and close() finishes the file. All output goes to path + ".part" and is
 * renamed onto the target only after a successful close. An Impl destroyed while still open frees
 * the workbook and removes that part, so the target never receives a half-written file. Every call
 * reports failure with false and keeps the first message.
 */
#include "spreadsheet/workbookwriter.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace horalog::spreadsheet {

namespace {

// Also the fallback for any rowsPerSheet out of range.
constexpr int kMaxRowsPerSheet = 65535;
constexpr size_t kMaxCellChars = 32767; // the spreadsheet's limit for one cell

// General maps to no alignment, leaving the spreadsheet's own default for each value type.
uint8_t lxwAlign(Align a)
{
    switch (a) {
    case Align::Left:
        return LXW_ALIGN_LEFT;
    case Align::Center:
        return LXW_ALIGN_CENTER;
    case Align::Right:
        return LXW_ALIGN_RIGHT;
    case Align::General:
        break;
    }
    return LXW_ALIGN_NONE;
}

// Only what the Font sets is applied. An empty name, a size of 0 or less, or kNoColor leaves the
// workbook default.
void applyFont(lxw_format* f, const Font& font)
{
    if (!font.name.empty())
        format_set_font_name(f, font.name.c_str());
    if (font.size > 0)
        format_set_font_size(f, font.size);
    if (font.color != kNoColor)
        format_set_font_color(f, static_cast<lxw_color_t>(font.color));
    if (font.bold)
        format_set_bold(f);
    if (font.italic)
        format_set_italic(f);
    if (font.underline)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (font.strikeOut)
        format_set_font_strikeout(f);
}

// The first `limit` characters of a UTF-8 text.
std::string_view clipChars(std::string_view s, size_t limit)
{
    if (s.size() <= limit)
        return s; // no more characters than bytes
    // Counts lead bytes, those not of the form 10xxxxxx, and cuts before the lead byte of
    // character limit + 1. With limit 2, "aéb" (4 bytes) returns "aé", 3 bytes.
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == limit)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // A byte-by-byte comparison through std::tolower, so only single-byte letters match across
    // case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

double excelSerial(int32_t daysSince1970, int secondsOfDay)
{
    // Day 1 with 43200 seconds gives 1 + 25569 + 0.5 = 25570.5.
    return static_cast<double>(daysSince1970) + 25569.0 + secondsOfDay / 86400.0;
}

std::string excelDateFormat(std::string_view format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // "ampm" is tried before "a/p", and neither test cares about case; both become AM/PM.
        // "dd/mm/yyyy hh:nn ampm" becomes "dd/mm/yyyy hh:mm AM/PM".
        if (i + 4 <= format.size() && equalsNoCase(format.substr(i, 4), "ampm")) {
            out += "AM/PM";
            i += 3;
            continue;
        }
        if (i + 3 <= format.size() && equalsNoCase(format.substr(i, 3), "a/p")) {
            out += "AM/PM";
            i += 2;
            continue;
        }
        const char c = format[i];
        // n becomes m and z becomes 0; every other character is copied as it is.
        if (c == 'n' || c == 'N')
            out += 'm';
        else if (c == 'z' || c == 'Z')
            out += '0';
        else
            out += c;
    }
    return out;
}

std::string excelNumberFormat(std::string_view format)
{
    std::string out;
    for (char c : format) {
        // A backslash before each s makes the spreadsheet show the letter instead of reading it as
        // seconds: "0.0 s" becomes "0.0 \s".
        if (c == 'S' || c == 's')
            out += '\\';
        out += c;
    }
    return out;
}

struct WorkbookWriter::Impl {
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    std::vector<Column> columns;
    Options options;
    std::string target;
    std::string partPath;
    // Holds one entry per column, in column order. data and dateOnly line up the same way, so one
    // column index serves all three.
    std::vector<lxw_format*> header;
    std::vector<lxw_format*> data;
    std::vector<lxw_format*> dateOnly; // date-time columns: values at midnight
    lxw_format* title = nullptr;
    // title is used for the title line, line for the subtitle and extra lines.
    lxw_format* line = nullptr;
    lxw_row_t row = 0; // next row of the current sheet
    // Title lines are not counted, so the first sheet can hold that many rows more than the
    // others.
    int rowsOnSheet = 0; // header included
    std::vector<std::string> sheetNames;

    ~Impl()
    {
        // workbook is non-null only between a successful open and close(), which clears it.
        if (workbook) {
            // Discarded: nothing is written, nothing reaches the target.
            lxw_workbook_free(workbook);
            std::error_code ec;
            std::filesystem::remove(partPath, ec);
        }
    }
};

WorkbookWriter::WorkbookWriter() = default;
WorkbookWriter::~WorkbookWriter() = default;

bool WorkbookWriter::fail(const std::string& message)
{
    // Keeps the first message, so a later failure during cleanup does not hide the cause.
    // Returning false lets callers write return fail(...).
    if (m_error.empty())
        m_error = message;
    return false;
}

bool WorkbookWriter::open(const std::string& path, std::vector<Column> columns, Options options)
{
    // Assigning m_impl destroys any earlier Impl, so reopening without close discards the previous
    // workbook and its part file.
    m_impl = std::make_unique<Impl>();
    m_error.clear();
    m_sheets = 0;
    m_rows = 0;
    Impl& d = *m_impl;
    d.columns = std::move(columns);
    d.options = std::move(options);
    // With a header each sheet holds rowsPerSheet - 1 data rows, so the minimum of 2 leaves room
    // for at least one.
    if (d.options.rowsPerSheet < 2 || d.options.rowsPerSheet > kMaxRowsPerSheet)
        d.options.rowsPerSheet = kMaxRowsPerSheet;
    d.target = path;
    d.partPath = path + ".part";
    std::error_code ec;
    // A part left by an earlier run is removed before the new one is created.
    std::filesystem::remove(d.partPath, ec);

    lxw_workbook_options o{};
    o.constant_memory = d.options.constantMemory ? LXW_TRUE : LXW_FALSE;
    // tmpdir points into d.options, which lives as long as the Impl.
    o.tmpdir = d.options.tmpdir.empty() ? nullptr : d.options.tmpdir.data();
    d.workbook = workbook_new_opt(d.partPath.c_str(), &o);
    if (!d.workbook)
        return fail("cannot create the workbook " + path);

    const Options& opt = d.options;
    for (const Column& c : d.columns) {
        lxw_format* h = workbook_add_format(d.workbook);
        applyFont(h, c.headerFont);
        if (c.headerFill != kNoColor)
            format_set_bg_color(h, static_cast<lxw_color_t>(c.headerFill));
        // "@" formats the header as text, so titles that look like numbers stay as typed.
        format_set_num_format(h, "@");
        format_set_border(h, LXW_BORDER_THIN);
        format_set_align(h, lxwAlign(c.headerAlign));
        // The two calls set horizontal and vertical alignment, which libxlsxwriter keeps as
        // separate settings.
        format_set_align(h, LXW_ALIGN_VERTICAL_CENTER);
        d.header.push_back(h);

        auto dataFormat = [&](const std::string& numberFormat) {
            lxw_format* f = workbook_add_format(d.workbook);
            applyFont(f, c.font);
            if (c.fill != kNoColor)
                format_set_bg_color(f, static_cast<lxw_color_t>(c.fill));
            format_set_border(f, LXW_BORDER_THIN);
            format_set_align(f, lxwAlign(c.align));
            if (!numberFormat.empty())
                format_set_num_format(f, numberFormat.c_str());
            return f;
        };
        // Stays empty for Text and Boolean, so those cells keep the General format.
        std::string numberFormat;
        std::string dateOnly;
        switch (c.type) {
        case CellType::Integer:
        case CellType::Float:
            numberFormat = excelNumberFormat(c.displayFormat);
            break;
        case CellType::Date:
            numberFormat = excelDateFormat(c.displayFormat.empty() ? opt.shortDateFormat : c.displayFormat);
            break;
        case CellType::Time:
            numberFormat = excelDateFormat(c.displayFormat.empty() ? opt.longTimeFormat : c.displayFormat);
            break;
        case CellType::DateTime:
            // Only the default DateTime format gets a second, date-only format. A column's own
            // displayFormat leaves dateOnly empty.
            if (c.displayFormat.empty()) {
                // A value at midnight shows the day alone.
                numberFormat = excelDateFormat(opt.shortDateFormat + " " + opt.longTimeFormat);
                dateOnly = excelDateFormat(opt.shortDateFormat);
            } else {
                numberFormat = excelDateFormat(c.displayFormat);
            }
            break;
        case CellType::Text:
        case CellType::Boolean:
            break;
        }
        lxw_format* f = dataFormat(numberFormat);
        d.data.push_back(f);
        // Without a date-only format both slots hold the same format, so addRow can always take
        // dateOnly[c].
        d.dateOnly.push_back(dateOnly.empty() ? f : dataFormat(dateOnly));
    }
    d.title = workbook_add_format(d.workbook);
    {
        // The title uses the first column's header font, bold at 14 points, or a default Font when
        // there are no columns.
        Font font = d.columns.empty() ? Font{} : d.columns.front().headerFont;
        font.bold = true;
        font.size = 14;
        applyFont(d.title, font);
    }
    format_set_align(d.title, LXW_ALIGN_CENTER);
    format_set_align(d.title, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(d.title, LXW_BORDER_THIN);
    d.line = workbook_add_format(d.workbook);
    if (!d.columns.empty())
        applyFont(d.line, d.columns.front().font);
    format_set_align(d.line, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(d.line, LXW_BORDER_THIN);
    return newSheet();
}

bool WorkbookWriter::newSheet()
{
    Impl& d = *m_impl;
    ++m_sheets;
    // The second sheet of "Sheet1" is "Sheet2" and of "Report" is "Report2". A name ending in two
    // digits, such as "Data11", keeps its 1 and gives "Data112".
    std::string name = d.options.sheetName.empty() ? "Sheet1" : d.options.sheetName;
    if (m_sheets > 1) {
        // "Sheet1" goes on as "Sheet2", "Sheet3", ...; another name as name2, name3.
        std::string base = name;
        if (base.size() > 1 && base.back() == '1' && !std::isdigit(static_cast<unsigned char>(base[base.size() - 2])))
            base.pop_back();
        // Trimmed so that name and number fit within 31 characters.
        base = base.substr(0, 31 - std::to_string(m_sheets).size());
        name = base + std::to_string(m_sheets);
        // On a clash, "_n" is appended, with n counting up from the sheet number until the name is
        // unused. The 30 leaves room for the underscore.
        for (int n = m_sheets; std::find(d.sheetNames.begin(), d.sheetNames.end(), name) != d.sheetNames.end(); ++n)
            name = base.substr(0, 30 - std::to_string(n).size()) + "_" + std::to_string(n);
    }
    d.sheetNames.push_back(name);
    d.sheet = workbook_add_worksheet(d.workbook, name.c_str());
    if (!d.sheet)
        return fail("cannot add the worksheet " + name);
    d.row = 0;
    d.rowsOnSheet = 0;
    const auto n = static_cast<lxw_col_t>(d.columns.size());
    for (lxw_col_t c = 0; c < n; ++c)
        worksheet_set_column(d.sheet, c, c, std::max(1.0, d.columns[c].width), nullptr);

    if (m_sheets == 1) {
        auto titleLine = [&](const std::string& text, lxw_format* f) {
            const std::string_view t = clipChars(text, kMaxCellChars);
            const std::string s(t);
            lxw_error e = LXW_NO_ERROR;
            // All columns are merged only outside constant-memory mode and with more than one
            // column. Otherwise the text goes in column 0 and the rest of the row gets blanks in
            // the same format, so the border runs across.
            if (n > 1 && !d.options.constantMemory) {
                e = worksheet_merge_range(d.sheet, d.row, 0, d.row, n - 1, s.c_str(), f);
            } else {
                e = worksheet_write_string(d.sheet, d.row, 0, s.c_str(), f);
                for (lxw_col_t c = 1; c < n && e == LXW_NO_ERROR; ++c)
                    e = worksheet_write_blank(d.sheet, d.row, c, f);
            }
            ++d.row;
            return e == LXW_NO_ERROR ? true : fail(lxw_strerror(e));
        };
        // An empty or all-whitespace title or subtitle is skipped; extra lines are written even
        // when blank.
        auto blank = [](const std::string& s) {
            return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        };
        if (!blank(d.options.title) && !titleLine(d.options.title, d.title))
            return false;
        if (!blank(d.options.subtitle) && !titleLine(d.options.subtitle, d.line))
            return false;
        for (const std::string& l : d.options.extraLines)
            if (!titleLine(l, d.line))
                return false;
    }
    if (d.options.header) {
        for (lxw_col_t c = 0; c < n; ++c) {
            const std::string t(clipChars(d.columns[c].title, kMaxCellChars));
            const lxw_error e = worksheet_write_string(d.sheet, d.row, c, t.c_str(), d.header[c]);
            if (e != LXW_NO_ERROR)
                return fail(lxw_strerror(e));
        }
        ++d.row;
        ++d.rowsOnSheet;
    }
    return true;
}

bool WorkbookWriter::addRow(const Cell* cells, size_t count)
{
    if (!m_impl || !m_impl->workbook)
        return fail("the workbook is not open");
    Impl& d = *m_impl;
    // The split happens before writing, so no sheet starts without a row for it. With rowsPerSheet
    // 3 and a header, a sheet holds the header and 2 rows, and the third row opens sheet 2 with
    // its own header.
    if (d.rowsOnSheet >= d.options.rowsPerSheet && !newSheet())
        return false;
    std::string scratch;
    const size_t n = d.columns.size();
    for (size_t c = 0; c < n; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        lxw_format* f = d.data[c];
        const Cell empty;
        // Missing trailing cells are written blank, and cells beyond the column count are ignored.
        const Cell& v = c < count ? cells[c] : empty;
        lxw_error e = LXW_NO_ERROR;
        switch (v.kind) {
        case Cell::Kind::Empty:
            e = worksheet_write_blank(d.sheet, d.row, col, f);
            break;
        case Cell::Kind::Text: {
            const std::string_view t = clipChars(v.text, kMaxCellChars);
            scratch.assign(t.data(), t.size());
            e = worksheet_write_string(d.sheet, d.row, col, scratch.c_str(), f);
            break;
        }
        case Cell::Kind::Number:
            // NaN and infinities are written as blank cells.
            e = std::isfinite(v.number) ? worksheet_write_number(d.sheet, d.row, col, v.number, f)
                                        : worksheet_write_blank(d.sheet, d.row, col, f);
            break;
        case Cell::Kind::Date:
            // Dates always take the date-only format, as do date-times at exactly midnight below.
            e = worksheet_write_number(d.sheet, d.row, col, excelSerial(v.days), d.dateOnly[c]);
            break;
        case Cell::Kind::DateTime:
            e = worksheet_write_number(
                d.sheet, d.row, col, excelSerial(v.days, v.seconds), v.seconds == 0 ? d.dateOnly[c] : f);
            break;
        case Cell::Kind::Boolean:
            // Booleans are written as the texts True and False.
            e = worksheet_write_string(d.sheet, d.row, col, v.boolean ? "True" : "False", f);
            break;
        }
        // On failure the row counters stay as they were.
        if (e != LXW_NO_ERROR)
            return fail(lxw_strerror(e));
    }
    ++d.row;
    ++d.rowsOnSheet;
    ++m_rows;
    return true;
}

bool WorkbookWriter::close()
{
    if (!m_impl || !m_impl->workbook)
        return fail("the workbook is not open");
    Impl& d = *m_impl;
    const lxw_error e = workbook_close(d.workbook);
    // Cleared right after workbook_close so the destructor does not free the workbook or remove
    // the part again.
    d.workbook = nullptr;
    std::error_code ec;
    if (e != LXW_NO_ERROR) {
        std::filesystem::remove(d.partPath, ec);
        return fail(std::string(lxw_strerror(e)) + ": " + d.target);
    }
    std::filesystem::rename(d.partPath, d.target, ec);
    if (ec) {
        // The message is taken before remove reuses ec.
        const std::string why = ec.message();
        std::filesystem::remove(d.partPath, ec);
        return fail("cannot write " + d.target + ": " + why);
    }
    return true;
}

} // namespace horalog::spreadsheet
