// .xls: the older binary workbook, read through libfreexl. FreeXL gives texts
// in UTF-8 and dates already as "YYYY-MM-DD" texts (it knows the formats).
#include "sheetreader/sheetbuilder.h"

#include <QFileInfo>

#include <freexl.h>

namespace horalog::sheetreader {

using detail::fail;

namespace {

class XlsHandle {
public:
    explicit XlsHandle(const QString& path)
    {
        // The path is made absolute and passed in the local 8-bit encoding.
        const int rc = freexl_open(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(), &m_handle);
        if (rc != FREEXL_OK) {
            // The constructor throws, so the destructor will not run. A handle freexl left behind
            // on failure must be closed here.
            if (m_handle)
                freexl_close(m_handle);
            m_handle = nullptr;
            fail(QStringLiteral("The file is not a readable .xls workbook (error %1).").arg(rc));
        }
    }
    ~XlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsHandle(const XlsHandle&) = delete;
    XlsHandle& operator=(const XlsHandle&) = delete;
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

QString utf8(const char* s)
{
    // A null pointer from freexl becomes an empty string, e.g. for a missing sheet name.
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

ReadResult readXlsFile(const QString& path, const Limits& limits)
{
    return detail::guardedRead([&] {
        // The size is checked from the path before freexl opens the file.
        if (QFileInfo(path).size() > limits.maxFileBytes)
            fail(QStringLiteral("The workbook is larger than %1 MB; the import reads smaller files only.")
                     .arg(limits.maxFileBytes >> 20));
        XlsHandle xls(path);
        unsigned int info = 0;
        if (freexl_get_info(xls.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("The workbook is protected by a password; save it without one and import it again."));
        unsigned int sheets = 0;
        if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
            fail(QStringLiteral("The workbook has no sheet."));
        const char* name = nullptr;
        // The result is not checked; name stays null on failure and the sheet is then unnamed.
        freexl_get_worksheet_name(xls.get(), 0, &name);
        if (freexl_select_active_worksheet(xls.get(), 0) != FREEXL_OK)
            fail(QStringLiteral("The first sheet of the workbook cannot be read."));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.get(), &rows, &columns) != FREEXL_OK)
            fail(QStringLiteral("The first sheet of the workbook cannot be read."));
        detail::SheetBuilder builder(limits);
        for (unsigned int r = 0; r < rows; ++r) {
            // Every row from 1 to the sheet's height is started; the builder drops those that hold
            // nothing.
            builder.beginRow(static_cast<int>(r) + 1);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v{};
                if (freexl_get_cell_value(xls.get(), r, c, &v) != FREEXL_OK)
                    fail(QStringLiteral("Cell %1%2 of the workbook cannot be read.").arg(columnLetters(c)).arg(r + 1));
                Cell cell;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    // The integer is widened to double, so Cell::text prints it back without a
                    // decimal point.
                    cell = Cell::fromNumber(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell = Cell::fromNumber(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell = Cell::fromText(utf8(v.value.text_value));
                    break;
                case FREEXL_CELL_DATE:
                    cell.date = QDate::fromString(utf8(v.value.text_value), QStringLiteral("yyyy-MM-dd"));
                    // A date text that does not parse leaves an Empty cell, which setCell ignores.
                    cell.kind = cell.date.isValid() ? Cell::Kind::Date : Cell::Kind::Empty;
                    break;
                case FREEXL_CELL_DATETIME: {
                    const QDateTime dt
                        = QDateTime::fromString(utf8(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    cell.kind = dt.isValid() ? Cell::Kind::DateTime : Cell::Kind::Empty;
                    cell.date = dt.date();
                    cell.time = dt.time();
                    // A date and time at exactly 00:00:00 is kept as a plain Date, so it prints
                    // without " 00:00:00".
                    if (dt.isValid() && dt.time() == QTime(0, 0)) {
                        cell.kind = Cell::Kind::Date;
                        cell.time = QTime();
                    }
                    break;
                }
                case FREEXL_CELL_TIME:
                    cell.time = QTime::fromString(utf8(v.value.text_value), QStringLiteral("HH:mm:ss"));
                    cell.kind = cell.time.isValid() ? Cell::Kind::Time : Cell::Kind::Empty;
                    break;
                default:
                    // Null cells and any other types stay Empty and are dropped as blank.
                    break;
                }
                builder.setCell(c, std::move(cell));
            }
        }
        // finish runs only after every row of the sheet's dimensions has been read.
        return builder.finish(utf8(name));
    });
}

} // namespace horalog::sheetreader
