#pragma once
// Employee records: the rules and defaults of every save, leave and re-entry,
// the codes of coded fields, and birth date and age from identity numbers.
//
// A save is refused with a message for the operator (SaveCheck), never with a
// dialog; database failures throw data::DbError. The employee window, the
// detail editor, the import and the command line all save through here, so a
// row is checked the same way wherever it comes from.

#include "data/connection.h"
#include "data/period.h"
#include "settings/appconfig.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace horalog::personnel {

// ---- numbers

// The enrol number (EMPCAR) under which the time clocks know the employee:
// decimal digits only, at most 8 significant ones, stored as 8 digits with
// leading zeros ("57" and "0000000057" give "00000057"). nullopt for a text
// that is no such number (empty, a sign, a letter, a value above 99999999).
std::optional<QString> normaliseEnrolNumber(const QString& text);

// The proximity card number (EMPSPA): decimal digits only, at most 10
// significant ones (every value up to 9999999999, held as 64 bits), stored
// as 10 digits with leading zeros ("4096" gives "0000004096"). An empty text
// stays empty. nullopt for a text that is no such number.
std::optional<QString> normaliseCardNumber(const QString& text);
// The card number's value; nullopt for an empty or bad text.
std::optional<qint64> cardNumberValue(const QString& text);

// ---- the record

// One employee row: EMPNTD (none before the first save) and the columns by
// name, dates as "yyyy-MM-dd", an empty text meaning null.
struct EmployeeRecord {
    std::optional<qint64> ntd;
    QMap<QString, QString> fields;

    QString value(const QString& column) const { return fields.value(column); }
    void set(const QString& column, const QString& v) { fields.insert(column, v); }
    QDate date(const QString& column) const;
    void setDate(const QString& column, const QDate& d);
};

std::optional<EmployeeRecord> loadEmployee(data::Connection& db, qint64 ntd);

// What a new employee gets: config.ini [login] DefaultClass and DefaultRest.
struct NewEmployeeDefaults {
    bool defaultClass = true; // EMPCLA "001"
    bool defaultRest = true; // EMPRES "73": Sunday, the whole day

    static NewEmployeeDefaults fromConfiguration(const settings::Configuration& c)
    {
        return {c.DefaultClass == 1, c.DefaultRest == 1};
    }
};
inline constexpr char kDefaultShift[] = "001";
inline constexpr char kDefaultRule[] = "001";
inline constexpr char kDefaultRest[] = "73";

// The defaults of a new row, each only where the field is empty: EMPENT
// today, EMPCLA "001" and EMPRES "73" as the configuration says.
void applyNewEmployeeDefaults(EmployeeRecord& row, const NewEmployeeDefaults& defaults, const QDate& today);

// ---- the save rules

// The answer of a check: ok, or the operator's message and the column to
// correct.
struct SaveCheck {
    bool ok = true;
    QString message;
    QString field;

    static SaveCheck refused(QString message, QString field) { return {false, std::move(message), std::move(field)}; }
};

// The checks and the normalisation of a row before it is saved, in this
// order: department, work number, enrol number and name required; an empty
// rule becomes "001"; the enrol number and the card number take their stored
// forms; an empty entry date becomes today; the work number must be free in
// the period (the row itself excluded); the enrol number must not be held
// by anyone active or anyone who left on or after the period's begin.
// The row is normalised in place even when it is refused later.
SaveCheck checkEmployee(data::Connection& db, const data::Period& period, EmployeeRecord& row, const QDate& today);

// checkEmployee, then inserts (no ntd; the row gets its ntd) or updates.
SaveCheck saveEmployee(data::Connection& db, const data::Period& period, EmployeeRecord& row, const QDate& today);

// An employee of the period other than `except` has this work number.
bool workNumberTaken(data::Connection& db, const data::Period& period, const QString& workNumber,
    std::optional<qint64> except = std::nullopt);
// Any employee ever stored has this work number, letter case ignored (the
// import's check).
bool workNumberExistsIgnoringCase(data::Connection& db, const QString& workNumber);
// The enrol number (any form normaliseEnrolNumber takes) is held by another
// employee who is active or left on or after the period's begin.
bool enrolNumberInUse(data::Connection& db, const data::Period& period, const QString& enrolNumber,
    std::optional<qint64> except = std::nullopt);

// ---- coded fields

// The BASE family of a coded employee field: EMPSEX "SEX", EMPMAR "MARR",
// EMPSAL "SALA"; empty for any other field.
QString codeFamilyOfField(const QString& field);
bool isCodedField(const QString& field);
// The code of a shown name for a coded field ("男" -> "01" for EMPSEX): the
// names of table BASE in every language and the fixed names of the lookup
// lists, letter case and surrounding blanks ignored; a cell that holds a code
// itself is taken as it is. nullopt when no code has that name.
std::optional<QString> codeForName(data::Connection& db, const QString& field, const QString& name);

// ---- leave and re-entry

// EMPHIS keeps one leave flag per calendar month: 12 characters, "1" for a
// month in which the employee left, "0" otherwise. The month of PeriodMonth
// ("yyyymm") picks the position, so the text never grows on repeated leaves
// and re-entries; a longer or malformed text from an older program is
// reduced to this form (its characters past the 12th dropped, anything but
// "1" read as "0").
QString withLeaveFlag(const QString& history, const QString& periodMonth, bool left);

// Marks the employee as left today (EMPLEA, EMPHIS) and saves through
// checkEmployee; re-entry clears EMPLEA and the month's flag.
SaveCheck leaveEmployee(data::Connection& db, const data::Period& period, qint64 ntd, const QDate& today);
SaveCheck reenterEmployee(data::Connection& db, const data::Period& period, qint64 ntd, const QDate& today);

// ---- birth date and age

// From an 18-character identity number (year 7-10, month 11-12, day 13-14)
// or a 15-character one ("19" + 7-8, 9-10, 11-12); nullopt for other lengths
// and for digits that form no date.
std::optional<QDate> birthDateFromIdNumber(const QString& idNumber);
// Whole years: whole months of 30.4375 days between the days, divided by 12.
int ageInYears(const QDate& birth, const QDate& today);
// Sets EMPBIR and EMPAGE from EMPIDC; false (row unchanged) when the number
// gives no date.
bool applyBirthAndAge(EmployeeRecord& row, const QDate& today);

// ---- batch change

// The columns the batch change may set.
enum class BatchField { Department, Shift, Rule, EntryDate };
QString batchColumn(BatchField field); // EMPDEP, EMPCLA, EMPATT, EMPENT
// Sets the column of the period's employees with these work numbers in one
// transaction, without the save checks (as the batch change always did);
// answers the number of rows changed. The entry date is "yyyy-MM-dd".
qint64 batchModify(data::Connection& db, const data::Period& period, const QStringList& workNumbers, BatchField field,
    const QString& value);

} // namespace horalog::personnel
