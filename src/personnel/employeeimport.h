#pragma once
// Employee import from spreadsheets through a field map.
//
// The import window and `horalog-cli import-employees` both run it:
//   1. read the first sheet (sheetreader::readSheetFile);
//   2. offer the import fields (importFields) and map them to the sheet's
//      columns, automatically by caption (automaticMap), then as the
//      operator or the --map option says; checkMap tells what is missing;
//   3. importEmployees appends one employee per good row, in one
//      transaction.
//
// A row with a bad cell is skipped and logged with its row number in the
// sheet (the first data row under the title row is row 2) and the reason:
// a missing work number, enrol number, name or department; a work number that
// any employee has (letter case ignored; rows earlier in the file count); an
// enrol number that is no number or is held (by anyone active, anyone who
// left on or after the period's begin, or an earlier row of the file; "42"
// and "0042" are the same number); a bad card number; a name of a coded field
// (sex) that has no code; a text longer than its column. A department named
// in a stored row that no department has (letter case ignored) is created as
// a top-level department. Where no column is mapped, a new employee gets the
// rule "001", today as entry date and the shift and rest days that
// config.ini's DefaultClass and DefaultRest give.
//
// Everything reaches the database as bound values. The log entries (type
// "人事导入") are written once the import is committed; a failure in the
// middle (the database, a department that cannot be created, a cancel)
// rolls everything back, stores nothing and logs one entry saying so.

#include "data/connection.h"
#include "data/period.h"
#include "personnel/employees.h"
#include "sheetreader/sheetreader.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace horalog::personnel {

// The operation log's type of every entry of the import.
inline constexpr char16_t kImportLogType[] = u"人事导入";

// A field that the import offers.
struct ImportField {
    int number = 0; // FIENUM
    QString field; // "EMPLID"
    QString caption; // the field's language text ("工号")
    QString title; // FIECHS, the catalogue's own title
    bool mandatory = false; // work number, enrol number, name, department
};

// The offered fields of the catalogue (stored statement 22, "Employee") by
// number: 1-5, 8-10, 12, 14, 17-20 and 26-28. Throws data::DbError.
std::vector<ImportField> importFields(data::Connection& db);

// One mapped field: the employee field and the sheet column it takes.
struct FieldMapping {
    QString field;
    QString column; // a title of Sheet::columns; empty: no column chosen yet
    bool operator==(const FieldMapping&) const = default;
};
using ImportMap = QList<FieldMapping>;

// The map a sheet gets by itself: each field whose caption is the title of a
// column (letter case and blanks ignored), then each field still unmapped
// whose field name ("EMPLID") or catalogue title is a column's title not
// taken yet. The mandatory fields are always in the map, without a column
// when none fits.
ImportMap automaticMap(const std::vector<ImportField>& fields, const QStringList& columns);

// Why the map cannot be imported, for the operator; empty when it can. The
// first mandatory field that is missing or has no column, or a mapped column
// the sheet does not have: "请设置" + caption + "所对应的EXCEL列!".
QString checkMap(const std::vector<ImportField>& fields, const ImportMap& map, const QStringList& columns);

// Changes the map from a text "FIELD=COLUMN,FIELD=COLUMN": FIELD is a field
// name (EMPNAM) or a caption; an empty COLUMN takes the field out of the
// map. Answers an error for the operator, empty when every part applied.
QString applyMapOption(
    const std::vector<ImportField>& fields, const QStringList& columns, const QString& option, ImportMap& map);

struct ImportOptions {
    data::Period period; // the login's attendance period
    QDate today;
    NewEmployeeDefaults defaults;
    // Called after every row with the rows done and the rows in all; false
    // cancels the import (nothing is stored).
    std::function<bool(int done, int total)> progress;
};

struct ImportResult {
    bool ok = false; // false: nothing was stored, `error` says why
    QString error;
    int stored = 0;
    int skipped = 0;
    int departmentsCreated = 0;
    bool cancelled = false;
    QStringList log; // the entries written to the operation log, in order
    // The end message: stored and skipped counts.
    QString summary() const;
};

// Imports the sheet's data rows with the map. Nothing throws: a database
// failure comes back as ok=false with the reason.
ImportResult importEmployees(
    data::Connection& db, const sheetreader::Sheet& sheet, const ImportMap& map, const ImportOptions& options);

// The columns of the empty template and their titles (the captions of the
// fields, so that a filled template maps itself): EMPLID, EMPCAR, EMPNAM,
// DEPNAM, EMPENT, EMPSEX, EMPJOB, EMPIDC, EMPPLA, EMPNAT, EMPEDU, EMPPOS,
// EMPTEL, EMPMOB, EMPADD.
QStringList templateFields();
QString fieldCaption(const QString& field);

} // namespace horalog::personnel
