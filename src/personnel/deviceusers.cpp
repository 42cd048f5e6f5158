/*
 * Turns lines exported from a device into rows for review, then saves the new ones as employees.
 * reviewDeviceUsers parses each line, keeps one row per enrolment number, matches it to an active
 * employee by EMPCAR, or else makes a new row whose ID is "A" and the raw number, in the
 * department newUsersDepartment picks. setNewRowsDepartment and setNewRowsEnterDate let the caller
 * change the new rows before saving. saveDeviceUsers skips numbers that active employees hold,
 * checks duplicates and missing departments before writing, then inserts the departments and
 * employees in one transaction, or answers a refusal message.
 */
#include "personnel/deviceusers.h"

#include "data/enrolmenttables.h"
#include "data/qtdate.h"
#include "personnel/departments.h"
#include "personnel/employees.h"
#include "texts/language.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace horalog::personnel {

namespace {

QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QString trimmed(const std::string& s)
{
    return QString::fromStdString(s).trimmed();
}

bool isAddedDepartmentName(const QString& name)
{
    // Matches either the fixed Chinese name or the name in the operator's language.
    return name == QStringLiteral("新增部门") || name == tr("AddedDeptName");
}

bool allDigits(const QString& s)
{
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// One parsed device user line.
struct UserLine {
    int machine = 0;
    QString enrol; // 8 digits
    QString raw; // as the device wrote it
    // Only 0 and 11 are kept by reviewDeviceUsers; -1 until parsed.
    int backup = -1;
    QString card;
    QString name;
};

std::optional<UserLine> parseLine(const QString& line)
{
    // Fields are machine, enrolment, backup, card, then the name; the name is joined back with
    // commas, so "1,123,0,,A, B" gives the name "A, B".
    const QStringList f = line.split(QLatin1Char(','));
    if (f.size() < 4)
        return std::nullopt;
    UserLine u;
    bool ok = false;
    u.machine = f.at(0).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    u.raw = f.at(1).trimmed();
    // A line whose enrolment number does not normalise is dropped, as are lines with fewer than
    // four fields or a machine or backup that is not a number.
    const auto enrol = normaliseEnrolNumber(u.raw);
    if (!enrol)
        return std::nullopt;
    u.enrol = *enrol;
    u.backup = f.at(2).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    u.card = f.at(3).trimmed();
    u.name = f.size() > 4 ? QStringList(f.mid(4)).join(QLatin1Char(',')).trimmed() : QString();
    return u;
}

} // namespace

NewUsersDepartment newUsersDepartment(const std::vector<data::DepartmentRow>& departments)
{
    NewUsersDepartment d;
    d.name = tr("AddedDeptName");
    // The first department with one of the added names wins, and its own ID and name are used.
    for (const auto& r : departments) {
        if (isAddedDepartmentName(trimmed(r.DEPNAM))) {
            d.id = trimmed(r.DEPTID);
            d.name = trimmed(r.DEPNAM);
            d.exists = true;
            return d;
        }
    }
    int highest = 0;
    for (const auto& r : departments) {
        const QString id = trimmed(r.DEPTID);
        // Otherwise a new top-level code one above the highest two-digit code: "01", "02", "0203"
        // give "03"; the id stays empty when the top level is full.
        if (id.size() == 2 && allDigits(id))
            highest = std::max(highest, id.toInt());
    }
    if (highest >= kMaxChildDepartments) {
        d.error = tr("TooManyTopDepts").arg(kMaxChildDepartments);
        return d;
    }
    d.id = QStringLiteral("%1").arg(highest + 1, 2, 10, QLatin1Char('0'));
    return d;
}

std::vector<DeviceUserRow> reviewDeviceUsers(const QStringList& lines,
    const std::vector<data::TreeEmployeeRow>& activeEmployees, const std::vector<data::DepartmentRow>& departments,
    const QDate& today)
{
    // Worked out once, before the lines are read, for every row that needs it.
    const NewUsersDepartment added = newUsersDepartment(departments);
    QHash<QString, QString> deptNames;
    for (const auto& d : departments)
        deptNames.insert(trimmed(d.DEPTID), trimmed(d.DEPNAM));
    QHash<QString, const data::TreeEmployeeRow*> byEnrol;
    for (const auto& e : activeEmployees)
        byEnrol.insert(trimmed(e.EMPCAR), &e);

    std::vector<DeviceUserRow> rows;
    // A linear search over the rows built so far.
    auto rowOf = [&rows](const QString& enrol) -> DeviceUserRow* {
        for (auto& r : rows)
            if (r.enrollNumber == enrol)
                return &r;
        return nullptr;
    };

    for (const QString& line : lines) {
        const auto u = parseLine(line);
        if (!u || (u->backup != 0 && u->backup != 11))
            continue;
        DeviceUserRow* existing = rowOf(u->enrol);
        // The first line for an enrolment number makes the row; later lines only fill in the card,
        // and only with backup 11.
        if (existing) {
            if (u->backup == 11)
                existing->card = u->card;
            continue;
        }
        DeviceUserRow row;
        row.machineNumber = u->machine;
        row.enrollNumber = u->enrol;
        if (const auto* e = byEnrol.value(u->enrol)) {
            row.emplId = trimmed(e->EMPLID);
            row.name = u->name.isEmpty() ? row.emplId : u->name;
            const QString dep = trimmed(e->EMPDEP);
            // An employee whose department is not in the table is shown under the added
            // department.
            if (deptNames.contains(dep)) {
                row.deptId = dep;
                row.deptName = deptNames.value(dep);
            } else {
                row.deptId = added.id;
                row.deptName = added.name;
            }
            row.enterDate = data::toQDate(e->EMPENT);
            row.isNew = false;
        } else {
            // Uses the number as the device wrote it: raw "123" gives "A123".
            row.emplId = QStringLiteral("A") + u->raw;
            row.name = u->name.isEmpty() ? row.emplId : u->name;
            row.deptId = added.id;
            row.deptName = added.name;
            row.enterDate = today;
            row.isNew = true;
        }
        if (u->backup == 11)
            row.card = u->card;
        rows.push_back(std::move(row));
    }
    return rows;
}

void setNewRowsDepartment(std::vector<DeviceUserRow>& rows, const QString& deptId, const QString& deptName)
{
    for (auto& r : rows)
        if (r.isNew) {
            // Only new rows change; rows of existing employees keep their department.
            r.deptId = deptId;
            r.deptName = deptName;
        }
}

void setNewRowsEnterDate(std::vector<DeviceUserRow>& rows, const QDate& day)
{
    for (auto& r : rows)
        if (r.isNew)
            r.enterDate = day;
}

namespace {

// A result that carries only the message.
DeviceUserSave refused(QString message)
{
    DeviceUserSave s;
    s.message = std::move(message);
    return s;
}

QString nothingSaved(const QString& reason)
{
    return tr("EnrolSaveNothingSaved").arg(reason);
}

} // namespace

DeviceUserSave saveDeviceUsers(
    data::Connection& db, const data::Period& period, const std::vector<DeviceUserRow>& rows, const QDate& today)
{
    try {
        QSet<QString> held;
        // Read from the database now, not from the review rows, so numbers saved since the review
        // are skipped.
        for (const auto& e : data::activeEmployeeRows(db))
            held.insert(trimmed(e.EMPCAR));
        std::vector<const DeviceUserRow*> toSave;
        for (const auto& r : rows)
            if (!held.contains(r.enrollNumber))
                toSave.push_back(&r);
        // Nothing new to save answers success without writing.
        if (toSave.empty()) {
            DeviceUserSave s;
            s.ok = true;
            return s;
        }

        // Duplicates among the rows themselves, before anything is written.
        QSet<QString> ids;
        QSet<QString> enrols;
        for (const DeviceUserRow* r : toSave) {
            const QString id = r->emplId.trimmed();
            if (ids.contains(id))
                return refused(nothingSaved(texts::joinTexts(tr("EmplID"), tr("Repeat")) + QLatin1Char(' ') + id));
            ids.insert(id);
            // Compared normalised; a number that does not normalise is compared as trimmed text.
            const QString enrol = normaliseEnrolNumber(r->enrollNumber).value_or(r->enrollNumber.trimmed());
            if (enrols.contains(enrol))
                return refused(nothingSaved(texts::joinTexts(tr("EMPCAR"), tr("Repeat")) + QLatin1Char(' ') + enrol));
            enrols.insert(enrol);
        }

        // The departments the rows need that are not stored yet, parents first.
        std::map<QString, QString> stored;
        QHash<QString, QString> storedByName;
        for (const auto& d : data::departmentRows(db)) {
            stored.emplace(trimmed(d.DEPTID), trimmed(d.DEPNAM));
            storedByName.insert(trimmed(d.DEPNAM), trimmed(d.DEPTID));
        }
        // Ordered by code, so a parent such as "01" comes before its child "0103"; emplace keeps
        // the first name given for a code.
        std::map<QString, QString> missing;
        for (const DeviceUserRow* r : toSave) {
            const QString id = r->deptId.trimmed();
            // A row without a department is refused with the full-top-level message when there is
            // one, otherwise with a request to set departments first.
            if (id.isEmpty()) {
                const NewUsersDepartment added = newUsersDepartment(data::departmentRows(db));
                return refused(nothingSaved(added.error.isEmpty() ? tr("FirstSettingDept") : added.error));
            }
            if (!stored.count(id))
                missing.emplace(id, r->deptName.trimmed());
        }
        for (const auto& [id, name] : missing) {
            const std::string code = id.toStdString();
            const auto deptRefused
                = [&](const QString& why) { return refused(nothingSaved(tr("EnrolDeptRefused").arg(name, why))); };
            if (!allDigits(id) || !isShownDepartmentCode(code)) {
                // "100" and on: the top level holds 99 departments at most.
                if (allDigits(id) && id.size() == 3)
                    return deptRefused(tr("TooManyTopDepts").arg(kMaxChildDepartments));
                return deptRefused(tr("EnrolDeptCodeInvalid").arg(id));
            }
            const QString parent = QString::fromStdString(parentDepartmentCode(code));
            // The parent must be stored or be among the departments added here.
            if (!parent.isEmpty() && !stored.count(parent) && !missing.count(parent))
                return deptRefused(tr("SelectParentDeptAwoke"));
            if (name.isEmpty())
                return deptRefused(tr("InputDeptNameAwoke"));
            if (name.size() > kMaxDepartmentNameLength)
                return deptRefused(tr("DeptNameTooLong").arg(kMaxDepartmentNameLength));
            if (storedByName.contains(name))
                return deptRefused(texts::joinTexts(tr("DEPNAM"), tr("Repeated")));
            // Recorded so that two new departments cannot share a name either.
            storedByName.insert(name, id);
        }

        DeviceUserSave result;
        data::Transaction t(db, data::WriteClaim{{"DEPT", "EMPLOYEE"}, {}});
        // Inserted in code order, so parents go in before their children.
        for (const auto& [id, name] : missing) {
            data::insertDepartment(db, id.toStdString(), name.toStdString());
            ++result.departmentsAdded;
        }
        for (const DeviceUserRow* r : toSave) {
            EmployeeRecord rec;
            rec.set(QStringLiteral("EMPLID"), r->emplId.trimmed());
            rec.set(QStringLiteral("EMPCAR"), r->enrollNumber);
            rec.set(QStringLiteral("EMPSPA"), r->card);
            rec.set(QStringLiteral("EMPNAM"), r->name);
            rec.set(QStringLiteral("EMPDEP"), r->deptId.trimmed());
            rec.set(QStringLiteral("EMPATT"), QString::fromLatin1(kDefaultRule));
            // An invalid enter date falls back to today.
            rec.setDate(QStringLiteral("EMPENT"), r->enterDate.isValid() ? r->enterDate : today);
            const SaveCheck check = saveEmployee(db, period, rec, today);
            // The first refused row ends the save, and its enrolment number, ID and reason appear
            // in the message.
            if (!check.ok)
                return refused(nothingSaved(tr("EnrolRowRefused").arg(r->enrollNumber, r->emplId, check.message)));
            ++result.employeesAdded;
        }
        t.commit();
        result.ok = true;
        return result;
    } catch (const data::DbError& e) {
        // A database failure is answered as a refusal with the error's text.
        return refused(nothingSaved(QString::fromUtf8(e.what())));
    }
}

} // namespace horalog::personnel
