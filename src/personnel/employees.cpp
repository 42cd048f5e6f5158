/*
 * Implements the employee save rules, number normalisation, coded-field lookup, leave flags, birth
 * dates and batch changes on top of the data layer's employee tables. EmployeeRecord holds columns
 * as QStrings, and toRow and fromStd convert to and from the std::string rows the data functions
 * take. Each save runs checkEmployee, which normalises the row in place, before saveEmployee
 * inserts or updates it; leaveEmployee and reenterEmployee load, flag and save through that same
 * path, while batchModify writes one column directly without the checks.
 */
#include "personnel/employees.h"

#include "data/employeetables.h"
#include "data/qtdate.h"
#include "personnel/employeehelper.h"
#include "texts/language.h"

#include <cmath>

namespace horalog::personnel {

namespace {

QString tr2(const char* first, const char* second)
{
    return texts::joinTexts(texts::gloRs(QString::fromLatin1(first)), texts::gloRs(QString::fromLatin1(second)));
}

// The digits of a number text without its leading zeros ("" for zero);
// nullopt when it holds anything but the digits 0-9.
std::optional<QString> significantDigits(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // Leading zeros are skipped, so "0000" gives an empty text, which padding later turns into all
    // zeros.
    qsizetype first = 0;
    while (first < t.size() && t.at(first) == QLatin1Char('0'))
        ++first;
    return t.mid(first);
}

std::optional<QString> padded(const QString& text, int width)
{
    const auto digits = significantDigits(text);
    // The width bounds the significant digits only: for width 8, "0000000057" passes with 2 digits
    // and becomes "00000057", while "123456789" with 9 digits fails.
    if (!digits || digits->size() > width)
        return std::nullopt;
    return digits->rightJustified(width, QLatin1Char('0'));
}

data::EmployeeRow toRow(const EmployeeRecord& r)
{
    data::EmployeeRow row;
    row.ntd = r.ntd.value_or(0);
    for (auto it = r.fields.begin(); it != r.fields.end(); ++it)
        row.fields[it.key().toStdString()] = it.value().toStdString();
    return row;
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

std::optional<QString> normaliseEnrolNumber(const QString& text)
{
    return padded(text, 8);
}

std::optional<QString> normaliseCardNumber(const QString& text)
{
    // A blank text is a valid, empty card number, unlike a blank enrol number, which padded
    // refuses.
    if (text.trimmed().isEmpty())
        return QString();
    return padded(text, 10);
}

std::optional<qint64> cardNumberValue(const QString& text)
{
    const auto n = normaliseCardNumber(text);
    if (!n || n->isEmpty())
        return std::nullopt;
    return n->toLongLong();
}

QDate EmployeeRecord::date(const QString& column) const
{
    // Only the first 10 characters are parsed, so a stored value carrying a time after the date
    // still reads.
    return QDate::fromString(value(column).left(10), Qt::ISODate);
}

void EmployeeRecord::setDate(const QString& column, const QDate& d)
{
    set(column, d.isValid() ? d.toString(Qt::ISODate) : QString());
}

std::optional<EmployeeRecord> loadEmployee(data::Connection& db, qint64 ntd)
{
    const auto row = data::employeeByNtd(db, ntd);
    if (!row)
        return std::nullopt;
    EmployeeRecord r;
    r.ntd = row->ntd;
    for (const auto& [column, v] : row->fields)
        r.fields.insert(fromStd(column), fromStd(v));
    return r;
}

void applyNewEmployeeDefaults(EmployeeRecord& row, const NewEmployeeDefaults& defaults, const QDate& today)
{
    // Each default applies only to an empty column, so values mapped from an import or typed by
    // the operator are kept.
    if (row.value(QStringLiteral("EMPENT")).isEmpty())
        row.setDate(QStringLiteral("EMPENT"), today);
    if (defaults.defaultClass && row.value(QStringLiteral("EMPCLA")).isEmpty())
        row.set(QStringLiteral("EMPCLA"), QString::fromLatin1(kDefaultShift));
    if (defaults.defaultRest && row.value(QStringLiteral("EMPRES")).isEmpty())
        row.set(QStringLiteral("EMPRES"), QString::fromLatin1(kDefaultRest));
}

SaveCheck checkEmployee(data::Connection& db, const data::Period& period, EmployeeRecord& row, const QDate& today)
{
    const QString dep = QStringLiteral("EMPDEP"), lid = QStringLiteral("EMPLID"), car = QStringLiteral("EMPCAR"),
                  nam = QStringLiteral("EMPNAM"), spa = QStringLiteral("EMPSPA");
    // The required fields are checked in this order, and the first one missing names the column to
    // correct.
    if (row.value(dep).trimmed().isEmpty())
        return SaveCheck::refused(tr2("SelectAwoke", "DEPNAM"), dep);
    if (row.value(lid).trimmed().isEmpty())
        return SaveCheck::refused(tr2("InputAwoke", "EmplID"), lid);
    if (row.value(car).trimmed().isEmpty())
        return SaveCheck::refused(tr2("InputAwoke", "EMPCAR"), car);
    if (row.value(nam).trimmed().isEmpty())
        return SaveCheck::refused(tr2("InputAwoke", "EMPNAM"), nam);
    if (row.value(QStringLiteral("EMPATT")).trimmed().isEmpty())
        row.set(QStringLiteral("EMPATT"), QString::fromLatin1(kDefaultRule));

    // The enrol number is stored in its 8-digit form before the card check, so a row refused for
    // its card still carries the normalised enrol number.
    const auto enrol = normaliseEnrolNumber(row.value(car));
    if (!enrol)
        return SaveCheck::refused(texts::gloRs(QStringLiteral("InvalidEnrolNumber")), car);
    row.set(car, *enrol);
    const auto card = normaliseCardNumber(row.value(spa));
    if (!card)
        return SaveCheck::refused(texts::gloRs(QStringLiteral("InvalidCardNumber")), spa);
    row.set(spa, *card);
    // Not only an empty but also an unreadable entry date is replaced by today.
    if (!row.date(QStringLiteral("EMPENT")).isValid())
        row.setDate(QStringLiteral("EMPENT"), today);

    // Both uniqueness queries pass row.ntd so the row does not collide with itself; a new row
    // passes nullopt and excludes nobody.
    if (workNumberTaken(db, period, row.value(lid), row.ntd))
        return SaveCheck::refused(tr2("EmplID", "Repeat"), lid);
    if (enrolNumberInUse(db, period, *enrol, row.ntd))
        return SaveCheck::refused(tr2("EMPCAR", "Repeat"), car);
    return {};
}

SaveCheck saveEmployee(data::Connection& db, const data::Period& period, EmployeeRecord& row, const QDate& today)
{
    const SaveCheck check = checkEmployee(db, period, row, today);
    if (!check.ok)
        return check;
    // An update keeps the ntd; an insert writes the new ntd back, so a second save of the same
    // record updates it.
    if (row.ntd)
        data::updateEmployee(db, toRow(row));
    else
        row.ntd = data::insertEmployee(db, toRow(row));
    return check;
}

bool workNumberTaken(
    data::Connection& db, const data::Period& period, const QString& workNumber, std::optional<qint64> except)
{
    return data::workNumberInPeriod(db, workNumber.toStdString(), period.begin, period.endBound(), except);
}

bool workNumberExistsIgnoringCase(data::Connection& db, const QString& workNumber)
{
    return data::workNumberExistsIgnoringCase(db, workNumber.trimmed().toStdString());
}

bool enrolNumberInUse(
    data::Connection& db, const data::Period& period, const QString& enrolNumber, std::optional<qint64> except)
{
    const auto enrol = normaliseEnrolNumber(enrolNumber);
    // A text that is no enrol number counts as not in use; checkEmployee refuses such a text
    // before asking.
    if (!enrol)
        return false;
    return data::enrolNumberHeld(db, enrol->toStdString(), period.begin, except);
}

QString codeFamilyOfField(const QString& field)
{
    const QString f = field.trimmed().toUpper();
    if (f == QLatin1String("EMPSEX"))
        return QStringLiteral("SEX");
    if (f == QLatin1String("EMPMAR"))
        return QStringLiteral("MARR");
    if (f == QLatin1String("EMPSAL"))
        return QStringLiteral("SALA");
    return {};
}

bool isCodedField(const QString& field)
{
    return !codeFamilyOfField(field).isEmpty();
}

std::optional<QString> codeForName(data::Connection& db, const QString& field, const QString& name)
{
    const QString family = codeFamilyOfField(field);
    const QString wanted = name.trimmed();
    if (family.isEmpty() || wanted.isEmpty())
        return std::nullopt;
    const auto same = [&](const QString& s) { return s.trimmed().compare(wanted, Qt::CaseInsensitive) == 0; };
    // Search order: BASE names in all three languages, the fixed names of the lookup list, then
    // BASE codes and fixed codes as typed; a name match therefore wins over a code equal to it.
    const auto rows = data::baseCodes(db, family.toStdString());
    for (const auto& r : rows)
        if (same(fromStd(r.chs)) || same(fromStd(r.cht)) || same(fromStd(r.eng)))
            return fromStd(r.id);
    // The family is known to be SEX, MARR or SALA here, so the last branch is the salary list.
    const LookupList fixed = family == QLatin1String("SEX") ? TEmployeeHelper::fixedSex()
        : family == QLatin1String("MARR")                   ? TEmployeeHelper::fixedMaritalStatus()
                                                            : TEmployeeHelper::fixedSalaryCategory();
    for (int i = 0; i < fixed.size(); ++i)
        if (same(fixed.items.at(i)))
            return fixed.keys.at(i);
    for (const auto& r : rows)
        if (same(fromStd(r.id)))
            return fromStd(r.id);
    for (const QString& k : fixed.keys)
        if (same(k))
            return k;
    return std::nullopt;
}

QString withLeaveFlag(const QString& history, const QString& periodMonth, bool left)
{
    // Example: history "" and month "202403" give "000000000000", then position 2 becomes "1":
    // "001000000000". A month text that is not six characters or reads outside 1-12 leaves only
    // the normalised flags.
    QString flags = history.left(12);
    for (QChar& c : flags)
        if (c != QLatin1Char('1'))
            c = QLatin1Char('0');
    flags = flags.leftJustified(12, QLatin1Char('0'));
    const int month = periodMonth.size() == 6 ? periodMonth.right(2).toInt() : 0;
    if (month >= 1 && month <= 12)
        flags[month - 1] = left ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

namespace {

SaveCheck setLeft(data::Connection& db, const data::Period& period, qint64 ntd, const QDate& today, bool left)
{
    auto row = loadEmployee(db, ntd);
    if (!row)
        throw data::DbError("no employee row " + std::to_string(ntd));
    row->set(QStringLiteral("EMPHIS"),
        withLeaveFlag(row->value(QStringLiteral("EMPHIS")), QString::fromStdString(period.month), left));
    // Re-entry stores an invalid date, which setDate turns into an empty text, that is null.
    row->setDate(QStringLiteral("EMPLEA"), left ? today : QDate());
    // The change goes through saveEmployee, so a row that now fails a check is refused and nothing
    // is written.
    return saveEmployee(db, period, *row, today);
}

} // namespace

SaveCheck leaveEmployee(data::Connection& db, const data::Period& period, qint64 ntd, const QDate& today)
{
    return setLeft(db, period, ntd, today, true);
}

SaveCheck reenterEmployee(data::Connection& db, const data::Period& period, qint64 ntd, const QDate& today)
{
    return setLeft(db, period, ntd, today, false);
}

std::optional<QDate> birthDateFromIdNumber(const QString& idNumber)
{
    const QString id = idNumber;
    QString y, m, d;
    // Indexes are zero-based: an 18-character number holds the date at 6-13 as yyyyMMdd
    // ("19900307" gives 1990-03-07), a 15-character one at 6-11 as yyMMdd with the century fixed
    // to 19.
    if (id.size() == 18) {
        y = id.mid(6, 4);
        m = id.mid(10, 2);
        d = id.mid(12, 2);
    } else if (id.size() == 15) {
        y = QStringLiteral("19") + id.mid(6, 2);
        m = id.mid(8, 2);
        d = id.mid(10, 2);
    } else {
        return std::nullopt;
    }
    bool oky = false, okm = false, okd = false;
    const int year = y.toInt(&oky), month = m.toInt(&okm), day = d.toInt(&okd);
    if (!oky || !okm || !okd)
        return std::nullopt;
    // Digits forming no calendar day, such as month 13 or 30 February, give an invalid QDate and
    // so nullopt.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

int ageInYears(const QDate& birth, const QDate& today)
{
    if (!birth.isValid() || !today.isValid())
        return 0;
    // Example: 3652 days / 30.4375 = 119.98, truncated to 119 months, gives 9 years, although the
    // span is a day short of 120 months; truncation is toward zero.
    const double months = std::trunc(static_cast<double>(birth.daysTo(today)) / 30.4375);
    return static_cast<int>(months) / 12;
}

bool applyBirthAndAge(EmployeeRecord& row, const QDate& today)
{
    const auto birth = birthDateFromIdNumber(row.value(QStringLiteral("EMPIDC")));
    if (!birth)
        return false;
    row.setDate(QStringLiteral("EMPBIR"), *birth);
    row.set(QStringLiteral("EMPAGE"), QString::number(ageInYears(*birth, today)));
    return true;
}

QString batchColumn(BatchField field)
{
    switch (field) {
    case BatchField::Department:
        return QStringLiteral("EMPDEP");
    case BatchField::Shift:
        return QStringLiteral("EMPCLA");
    case BatchField::Rule:
        return QStringLiteral("EMPATT");
    case BatchField::EntryDate:
        return QStringLiteral("EMPENT");
    }
    return {};
}

qint64 batchModify(data::Connection& db, const data::Period& period, const QStringList& workNumbers, BatchField field,
    const QString& value)
{
    std::vector<std::string> numbers;
    numbers.reserve(static_cast<size_t>(workNumbers.size()));
    for (const QString& w : workNumbers)
        numbers.push_back(w.toStdString());
    data::Value v = data::text(value.toStdString());
    // The entry date is checked and converted to a date value before anything is written; every
    // other field is bound as text.
    if (field == BatchField::EntryDate) {
        const QDate d = QDate::fromString(value, Qt::ISODate);
        if (!d.isValid())
            throw data::DbError("not a date: " + value.toStdString());
        v = data::toDate(d);
    }
    // Only employees of the period, from its begin to its end bound, with the listed work numbers
    // are changed.
    return data::setEmployeeColumn(db, numbers, batchColumn(field).toStdString(), v, period.begin, period.endBound());
}

} // namespace horalog::personnel
