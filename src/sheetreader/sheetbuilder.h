#pragma once
// Inside the reader: the rows of a sheet collected under the limits, and the
// error that stops a read. Not part of the library's interface.

#include "sheetreader/sheetreader.h"

#include <exception>

namespace horalog::sheetreader::detail {

// Thrown inside a reader and turned into ReadResult::error at its boundary.
struct SheetError {
    QString message;
};

[[noreturn]] inline void fail(const QString& message)
{
    throw SheetError{message};
}

// Collects the cells row by row. Rows come in ascending order; cells of a row
// in any order. Blank cells are not kept; a row without anything in it is
// dropped. Every limit is checked as the cells arrive, so a hostile sheet
// stops the read early.
class SheetBuilder {
public:
    explicit SheetBuilder(const Limits& limits)
        : m_limits(limits)
    {
    }

    // number: the row's number in the sheet, from 1.
    void beginRow(int number);
    // column: from 0.
    void setCell(int column, Cell cell);
    void endRow();
    // The row that beginRow started last (0 before the first).
    int currentRow() const { return m_row.number; }

    // The title row and the data rows.
    Sheet finish(const QString& name);

private:
    const Limits m_limits;
    QList<Row> m_rows;
    Row m_row;
    bool m_open = false;
    int m_lastNumber = 0;
    qint64 m_cells = 0;
};

// Runs a reader and turns whatever it throws into an error text.
template <typename F> ReadResult guardedRead(F&& read)
{
    ReadResult r;
    try {
        r.sheet = read();
        r.ok = true;
    } catch (const SheetError& e) {
        r.error = e.message;
    } catch (const std::bad_alloc&) {
        r.error = QStringLiteral("The file needs more memory than is available to read it.");
    } catch (const std::exception& e) {
        r.error = QStringLiteral("The file cannot be read: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        r.error = QStringLiteral("The file cannot be read.");
    }
    if (!r.ok)
        r.sheet = Sheet();
    return r;
}

} // namespace horalog::sheetreader::detail
