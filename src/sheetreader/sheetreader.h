#pragma once
// Reads the first sheet of a spreadsheet file into a table of cells: the
// employee import's source. Three formats, told apart by their first bytes:
//
//   .xlsx  a zip of XML parts (minizip + QXmlStreamReader): the first sheet
//          in workbook order, shared and inline strings, booleans, numbers;
//          a number whose cell format is a date or time format reads as a
//          date (or time, or date and time)
//   .xls   the older binary workbook (libfreexl), its first sheet
//   .csv   text, UTF-8 (with or without byte-order mark), or GB18030 when
//          the bytes are not valid UTF-8; fields separated by commas (or by
//          semicolons or tabs when the title line has more of those), quoted
//          fields with doubled quotes and line breaks inside
//
// The first row that holds anything is the title row: its texts name the
// columns ("F3" for an empty title in the third column, as older spreadsheet
// drivers named them). The rows after it are the data rows, each with its
// row number in the sheet; rows with nothing in them are left out.
//
// A file from outside can be hostile: every read is bounded by Limits (file
// size, unpacked size of a workbook's parts, rows, columns, cells), and a
// zip entry that unpacks to more than it declares or fails its checksum is
// refused. Every failure comes back as ReadResult::error, a sentence for the
// operator; nothing throws out of these functions.
//
// Thread-safe: the functions share no state.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace horalog::sheetreader {

struct Cell {
    enum class Kind { Empty, Text, Number, Bool, Date, Time, DateTime, Error };

    Kind kind = Kind::Empty;
    QString string; // Text, and the code of an Error ("#N/A")
    double number = 0; // Number; Bool 1 or 0
    QDate date; // Date, DateTime
    QTime time; // Time, DateTime

    // The cell as a person reads it: texts as they are, whole numbers without
    // a decimal point ("42", "13800138000"), other numbers with up to 15
    // significant digits, dates "yyyy-MM-dd", times "HH:mm:ss", date and time
    // "yyyy-MM-dd HH:mm:ss", booleans "TRUE"/"FALSE"; empty for an empty cell.
    QString text() const;
    // Empty, or a text of blanks only.
    bool isBlank() const;

    static Cell fromText(const QString& s);
    static Cell fromNumber(double n);
};

struct Row {
    int number = 0; // the row's number in the sheet, the first row being 1
    QList<Cell> cells; // by column, from the first; may be shorter than the columns
    const Cell& cell(int column) const;
};

struct Sheet {
    QString name; // the sheet's name; the file's base name for a .csv
    QStringList columns; // titles of the title row, unique, never empty
    int titleRow = 1; // number of the title row in the sheet
    QList<Row> rows; // data rows

    // The index of the column with this title, ignoring letter case and
    // surrounding blanks; -1 when there is none.
    int columnIndex(const QString& title) const;
};

struct Limits {
    qint64 maxFileBytes = 64LL << 20; // the file as stored
    qint64 maxUnpackedBytes = 256LL << 20; // all parts of an .xlsx read together, unpacked
    int maxRows = 65536; // the sheet's rows, the title row included
    int maxColumns = 1024;
    qint64 maxCells = 4000000; // cells held in memory, empty ones inside rows included
};

struct ReadResult {
    bool ok = false;
    QString error; // what went wrong, for the operator; empty when ok
    Sheet sheet;
};

enum class Format { Unknown, Xlsx, Xls, Csv };

// The format of a file's bytes: a zip is .xlsx, a compound document is .xls,
// text is .csv. fileName's extension decides only for text.
Format detectFormat(const QByteArray& head, const QString& fileName = {});

// Reads a file of any of the three formats.
ReadResult readSheetFile(const QString& path, const Limits& limits = {});

ReadResult readXlsx(const QByteArray& data, const Limits& limits = {});
ReadResult readCsv(const QByteArray& data, const Limits& limits = {});
// libfreexl reads from a file only.
ReadResult readXlsFile(const QString& path, const Limits& limits = {});

// A column letter ("A", "Z", "AA") for a column index from 0.
QString columnLetters(int column);

} // namespace horalog::sheetreader
