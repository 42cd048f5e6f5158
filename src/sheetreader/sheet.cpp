/*
 * Turns cells into display text, collects rows into a sheet, and picks a reader for a file.
 * readSheetFile opens the file and refuses it if it is too large. It then reads the first 4096
 * bytes without consuming them, and detectFormat uses those bytes to choose readXlsx, readXlsFile
 * or readCsv. Each reader feeds a SheetBuilder: beginRow with strictly increasing numbers, setCell
 * for that row's cells, then finish once at the end. finish turns the first kept row into the
 * column titles and keeps the rest as data rows.
 */
#include "sheetreader/sheetbuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace horalog::sheetreader {

using detail::fail;

QString Cell::text() const
{
    switch (kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::Error:
        return string;
    case Kind::Bool:
        // Any non-zero number reads as TRUE; a Bool cell is not limited to 1 or 0.
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Date:
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    case Kind::Time:
        return time.toString(QStringLiteral("HH:mm:ss"));
    case Kind::DateTime:
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
            + time.toString(QStringLiteral("HH:mm:ss"));
    case Kind::Number:
        if (!std::isfinite(number))
            return QStringLiteral("#NUM!");
        // Enrol, card and telephone numbers typed as numbers read as the
        // digits the person typed, without ".0" or an exponent.
        if (std::fabs(number) < 1e15 && number == std::trunc(number))
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    return {};
}

bool Cell::isBlank() const
{
    // Only Empty and all-blank Text count as blank, so a Number 0 or an invalid Date is kept.
    if (kind == Kind::Empty)
        return true;
    if (kind == Kind::Text)
        return string.trimmed().isEmpty();
    return false;
}

Cell Cell::fromText(const QString& s)
{
    Cell c;
    // An empty string becomes an Empty cell, so setCell drops it.
    c.kind = s.isEmpty() ? Kind::Empty : Kind::Text;
    c.string = s;
    return c;
}

Cell Cell::fromNumber(double n)
{
    Cell c;
    c.kind = Kind::Number;
    c.number = n;
    return c;
}

const Cell& Row::cell(int column) const
{
    // A shared static empty cell lets callers read past the row's end without a bounds check, and
    // the returned reference stays valid.
    static const Cell empty;
    return column >= 0 && column < cells.size() ? cells[column] : empty;
}

int Sheet::columnIndex(const QString& title) const
{
    const QString t = title.trimmed();
    // The first matching title wins; finish makes titles distinct, so usually only one can match.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].trimmed().compare(t, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString columnLetters(int column)
{
    QString s;
    // Bijective base 26 with no zero digit: index 27 gives n=28, (27%26)=1 → 'B', then n=27/26=1 →
    // 'A', so "AB". A negative index gives an empty string.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

namespace detail {

void SheetBuilder::beginRow(int number)
{
    // Starting a row closes the open one, so readers need not call endRow themselves.
    if (m_open)
        endRow();
    // Row numbers must strictly increase: a 3 after a 5, or a repeated 5, stops the read.
    if (number <= m_lastNumber)
        fail(QStringLiteral("The sheet is damaged: row %1 comes after row %2.").arg(number).arg(m_lastNumber));
    m_row = Row();
    m_row.number = number;
    m_lastNumber = number;
    m_open = true;
}

void SheetBuilder::setCell(int column, Cell cell)
{
    // Blank cells return before any limit is checked, so empty cells far beyond the limits never
    // stop a read.
    if (!m_open || cell.isBlank())
        return;
    if (m_row.number > m_limits.maxRows)
        fail(QStringLiteral("The sheet has more than %1 rows (row %2 holds data); the import reads at most %1 rows.")
                 .arg(m_limits.maxRows)
                 .arg(m_row.number));
    if (column < 0 || column >= m_limits.maxColumns)
        fail(QStringLiteral("The sheet has data in column %1 of row %2; the import reads at most %3 columns.")
                 .arg(column + 1)
                 .arg(m_row.number)
                 .arg(m_limits.maxColumns));
    if (column >= m_row.cells.size()) {
        // The count grows by the gap cells too: setting column 5 of an empty row adds 6. A cell
        // set to the left of existing ones adds nothing.
        m_cells += column + 1 - m_row.cells.size();
        if (m_cells > m_limits.maxCells)
            fail(QStringLiteral("The sheet has more than %1 cells; the import reads at most that many.")
                     .arg(m_limits.maxCells));
        m_row.cells.resize(column + 1);
    }
    m_row.cells[column] = std::move(cell);
}

void SheetBuilder::endRow()
{
    if (!m_open)
        return;
    m_open = false;
    // A row in which every cell was blank has no cells and is not kept.
    if (!m_row.cells.isEmpty())
        m_rows.push_back(std::move(m_row));
    m_row = Row();
}

Sheet SheetBuilder::finish(const QString& name)
{
    endRow();
    Sheet s;
    s.name = name;
    if (m_rows.isEmpty())
        return s;
    int width = 0;
    // The width is the widest row, the title row included. Data reaching past the last title still
    // gets a generated column name.
    for (const Row& r : m_rows)
        width = std::max(width, static_cast<int>(r.cells.size()));
    // The title row is the first row that held anything, not necessarily sheet row 1.
    const Row title = m_rows.takeFirst();
    s.titleRow = title.number;
    QSet<QString> seen;
    for (int c = 0; c < width; ++c) {
        QString t = title.cell(c).text().simplified();
        if (t.isEmpty())
            t = QStringLiteral("F%1").arg(c + 1);
        // Two columns of one title: the later one is told apart by its
        // letter, so that a map can name either.
        if (seen.contains(t.toCaseFolded()))
            t += QStringLiteral(" (%1)").arg(columnLetters(c));
        seen.insert(t.toCaseFolded());
        s.columns << t;
    }
    s.rows = std::move(m_rows);
    return s;
}

} // namespace detail

Format detectFormat(const QByteArray& head, const QString& fileName)
{
    // These are the zip local-file and empty-archive signatures.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Format::Xlsx;
    if (head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        return Format::Xls;
    // Text has no zero bytes in its first part (UTF-8 and GB18030 alike).
    if (head.left(4096).contains('\0'))
        return Format::Unknown;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Text named .xlsx or .xls is refused rather than read as CSV.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls"))
        return Format::Unknown;
    return Format::Csv;
}

ReadResult readSheetFile(const QString& path, const Limits& limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.error = QStringLiteral("Cannot open %1: %2").arg(path, f.errorString());
        return r;
    }
    if (f.size() > limits.maxFileBytes) {
        ReadResult r;
        r.error = QStringLiteral("%1 is larger than %2 MB; the import reads smaller files only.")
                      .arg(QFileInfo(path).fileName())
                      .arg(limits.maxFileBytes >> 20);
        return r;
    }
    // peek leaves the read position at 0, so readAll below still returns the whole file.
    const QByteArray head = f.peek(4096);
    switch (detectFormat(head, path)) {
    case Format::Xlsx: {
        const QByteArray data = f.readAll();
        return readXlsx(data, limits);
    }
    case Format::Xls:
        // freexl opens the file by its path, so this handle is closed first.
        f.close();
        return readXlsFile(path, limits);
    case Format::Csv: {
        const QByteArray data = f.readAll();
        ReadResult r = readCsv(data, limits);
        // readCsv names no sheet; the base name is set only on success, e.g. "staff.list.csv"
        // gives "staff.list".
        if (r.ok)
            r.sheet.name = QFileInfo(path).completeBaseName();
        return r;
    }
    case Format::Unknown:
        break;
    }
    ReadResult r;
    r.error = QStringLiteral("%1 is neither an .xlsx or .xls workbook nor a text (.csv) file.")
                  .arg(QFileInfo(path).fileName());
    return r;
}

} // namespace horalog::sheetreader
