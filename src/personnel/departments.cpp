/*
 * Implements department codes over the department tables: a code's level comes from its length
 * through kLevelPattern, a new child code from the number the database answers, and adding,
 * renaming, deleting and find-or-create check the name, parent and uniqueness before their one
 * write. RepairDepartments first looks for orphan codes without writing; only when there are some
 * does it open a transaction over DEPT and EMPLOYEE, create the missing departments, move
 * employees and log each change.
 */
#include "personnel/departments.h"

#include "data/departmenttables.h"
#include "settings/filelog.h"
#include "texts/language.h"

#include <algorithm>
#include <set>

namespace horalog::personnel {

namespace {

QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

QString duplicateNameMessage()
{
    return texts::joinTexts(tr("DEPNAM"), tr("Repeated"));
}

bool allDigits(std::string_view s)
{
    // Empty text is not all digits; only ASCII '0' to '9' count.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name as it is stored, or the refusal of it.
DepartmentResult checkName(const QString& name)
{
    // On success the trimmed name travels in the result's code field, which callers read as
    // n.code; the length counts QString characters.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return DepartmentResult::refused(tr("InputDeptNameAwoke"));
    if (n.size() > kMaxDepartmentNameLength)
        return DepartmentResult::refused(tr("DeptNameTooLong").arg(kMaxDepartmentNameLength));
    return DepartmentResult::success(n.toStdString());
}

} // namespace

// Adds the pattern's digits until the sum equals the code's length: pattern "222222" with "0103"
// sums 2, 4 and gives level 2; "010" passes 3 (2, then 4) and gives -1, and a 14-character code
// runs out of digits at 12.
int LevelOf(std::string_view pattern, std::string_view code)
{
    if (pattern.empty() || code.empty())
        return -1;
    size_t sum = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c < '0' || c > '9')
            return -1;
        sum += static_cast<size_t>(c - '0');
        if (sum == code.size())
            return static_cast<int>(i) + 1;
        if (sum > code.size())
            return -1;
    }
    return -1;
}

int departmentLevel(std::string_view code)
{
    return LevelOf(kLevelPattern, code);
}

bool isShownDepartmentCode(std::string_view code)
{
    return departmentLevel(code) >= 1;
}

std::string parentDepartmentCode(std::string_view code)
{
    // Drops the last two characters: "0103" gives "01", and "01" gives "".
    return code.size() <= 2 ? std::string() : std::string(code.substr(0, code.size() - 2));
}

DepartmentResult childCodeFromNumber(const std::string& parent, const std::optional<std::string>& number)
{
    if (!parent.empty() && departmentLevel(parent) >= kMaxDepartmentLevels)
        return DepartmentResult::refused(tr("TooManyDeptLevels").arg(kMaxDepartmentLevels));
    const size_t length = parent.size() + 2;
    // No number means the parent has no children yet, so its first child is the parent followed by
    // "01".
    if (!number || number->empty())
        return DepartmentResult::success(parent + "01");
    // Parent "01" with number "200" is padded to "0200", whose first two characters are not "01",
    // so it is refused; at the top level "100" is three characters long and is refused too.
    std::string code = *number;
    // The number lost the code's leading zeros (0103 came back as 103).
    if (code.size() < length)
        code.insert(0, length - code.size(), '0');
    // After "99" the number carries into the parent's digits (0199 + 1 =
    // 200): that code would belong to another department.
    if (code.size() != length || code.compare(0, parent.size(), parent) != 0
        || code.compare(parent.size(), 2, "00") == 0 || !allDigits(code)) {
        // The message depends on whether the parent is the top level.
        return DepartmentResult::refused(parent.empty() ? tr("TooManyTopDepts").arg(kMaxChildDepartments)
                                                        : tr("TooManySubDepts").arg(kMaxChildDepartments));
    }
    return DepartmentResult::success(code);
}

DepartmentResult NextDepartmentCode(data::Connection& db, const std::string& parent)
{
    // At the sixth level the database is not asked; childCodeFromNumber refuses at once.
    if (!parent.empty() && departmentLevel(parent) >= kMaxDepartmentLevels)
        return childCodeFromNumber(parent, std::nullopt);
    return childCodeFromNumber(parent, data::nextDepartmentNumber(db, parent));
}

DepartmentResult AddDepartment(data::Connection& db, const std::string& parent, const QString& name)
{
    const DepartmentResult n = checkName(name);
    if (!n)
        return n;
    if (!parent.empty()) {
        // A non-empty parent must have a level and exist in the department table.
        if (!isShownDepartmentCode(parent))
            return DepartmentResult::refused(tr("SelectParentDeptAwoke"));
        const auto rows = data::departmentRows(db);
        if (std::none_of(rows.begin(), rows.end(), [&](const data::DepartmentRow& r) { return r.DEPTID == parent; }))
            return DepartmentResult::refused(tr("SelectParentDeptAwoke"));
    }
    // The uniqueness check uses the trimmed name.
    if (data::departmentCodeByName(db, n.code))
        return DepartmentResult::refused(duplicateNameMessage());
    DepartmentResult code = NextDepartmentCode(db, parent);
    if (!code)
        return code;
    // The insert comes after all checks, so a refusal writes nothing.
    data::insertDepartment(db, code.code, n.code);
    return code;
}

DepartmentResult RenameDepartment(data::Connection& db, const std::string& code, const QString& name)
{
    const DepartmentResult n = checkName(name);
    if (!n)
        return n;
    if (code.empty())
        return DepartmentResult::refused(tr("SelectParentDeptAwoke"));
    const auto owner = data::departmentCodeByName(db, n.code);
    // A name held by this same code is allowed.
    if (owner && *owner != code)
        return DepartmentResult::refused(duplicateNameMessage());
    data::renameDepartment(db, code, n.code);
    return DepartmentResult::success(code);
}

DepartmentResult DeleteDepartment(data::Connection& db, const std::string& code)
{
    if (code.empty())
        return DepartmentResult::refused(tr("RootNodeCannotDeleteAwoke"));
    // Children the trees show: a hidden code below this one stays hidden.
    for (const auto& r : data::departmentRows(db)) {
        // A prefix match with a level blocks: deleting "01" is refused while "0103" exists, but
        // not for "011", which has no level.
        if (r.DEPTID.size() > code.size() && r.DEPTID.compare(0, code.size(), code) == 0
            && isShownDepartmentCode(r.DEPTID))
            return DepartmentResult::refused(tr("NextNodeCannotDeleteAwoke"));
    }
    if (data::departmentHasEmployees(db, code))
        return DepartmentResult::refused(tr("HaveEmployeeCannotDeleteAwoke"));
    data::deleteDepartmentRow(db, code);
    return DepartmentResult::success(code);
}

DepartmentResult FindOrCreateDepartment(data::Connection& db, const QString& name, const std::string& parent)
{
    const DepartmentResult n = checkName(name);
    if (!n)
        return n;
    // An existing name answers its code wherever it stands; `parent` is not consulted then.
    if (const auto code = data::departmentCodeByName(db, n.code))
        return DepartmentResult::success(*code);
    return AddDepartment(db, parent, name);
}

RepairReport RepairDepartments(data::Connection& db)
{
    RepairReport report;
    // Most openings find nothing to repair; only then is a write begun.
    if (data::orphanDepartmentCodes(db).empty())
        return report;

    data::Transaction tx(db, data::WriteClaim{{"DEPT", "EMPLOYEE"}, {}});
    // Read again under the transaction; the first read only decided whether to open one.
    const auto orphans = data::orphanDepartmentCodes(db);
    // Seeded from the table and extended by create, so names and codes made during this repair do
    // not collide with each other.
    std::set<std::string> codes;
    std::set<std::string> names;
    for (const auto& r : data::departmentRows(db)) {
        codes.insert(r.DEPTID);
        names.insert(r.DEPNAM);
    }
    const QString base = tr("AddedDeptName");
    // The base text joined with the suffix, then "-2", "-3" and so on until the name is not in
    // use.
    auto uniqueName = [&](const std::string& suffix) {
        std::string name = texts::joinTexts(base, QString::fromStdString(suffix)).toStdString();
        const std::string first = name;
        for (int i = 2; names.count(name); ++i)
            name = first + "-" + std::to_string(i);
        return name;
    };
    auto create = [&](const std::string& code, const std::string& name) {
        data::insertDepartment(db, code, name);
        codes.insert(code);
        names.insert(name);
        ++report.departmentsCreated;
        report.lines << tr("AutoAddNewDept") + QStringLiteral(": ") + QString::fromStdString(code) + QStringLiteral(" ")
                + QString::fromStdString(name);
    };
    // The code and its missing parents, top down.
    auto ensureWithParents = [&](const std::string& code) {
        // "010305" checks "01", "0103" and "010305" in that order and creates each one that is
        // missing.
        for (size_t len = 2; len <= code.size(); len += 2) {
            const std::string c = code.substr(0, len);
            if (!codes.count(c))
                create(c, uniqueName(c));
        }
    };
    auto move = [&](const std::string& from, const std::string& to) {
        const int64_t n = data::moveEmployeesToDepartment(db, from, to);
        report.employeesMoved += n;
        report.lines << tr("EmployeesMovedToDept")
                            .arg(n)
                            .arg(from.empty() ? QStringLiteral("\"\"") : QString::fromStdString(from))
                            .arg(QString::fromStdString(to));
    };

    // Codes a tree can show first, so that their missing parents exist
    // before any new top-level code is handed out.
    std::vector<std::string> unshowable;
    for (const std::string& orphan : orphans) {
        const std::string trimmed = QString::fromStdString(orphan).trimmed().toStdString();
        // A blank or all-space code sends its employees to "01", which is created when missing.
        if (trimmed.empty()) {
            ensureWithParents("01");
            move(orphan, "01");
        } else if (isShownDepartmentCode(trimmed) && allDigits(trimmed)) {
            ensureWithParents(trimmed);
            // Employees move only when the stored code carried padding: " 0103 " moves to "0103".
            if (trimmed != orphan)
                move(orphan, trimmed);
        } else {
            unshowable.push_back(orphan);
        }
    }
    for (const std::string& orphan : unshowable) {
        // A code no tree can show: its employees get a new top-level
        // department that keeps the old code in its name. The new code
        // follows every top-level code in use, also the first level of a
        // department whose parent is missing, so nothing comes to hang under it.
        int top = 0;
        // Recomputed for each orphan, because create extends codes; the first two digits of deeper
        // codes count too: "01" and "0305" give 3, so "04".
        for (const std::string& c : codes)
            if (c.size() >= 2 && allDigits(c.substr(0, 2)))
                top = std::max(top, std::stoi(c.substr(0, 2)));
        if (top >= kMaxChildDepartments) {
            report.lines << tr("TooManyTopDepts").arg(kMaxChildDepartments) + QStringLiteral(": ")
                    + QString::fromStdString(orphan);
            // At 99 the orphan is only reported, and its employees keep their code.
            continue;
        }
        const std::string code = QStringLiteral("%1").arg(top + 1, 2, 10, QLatin1Char('0')).toStdString();
        create(code, uniqueName(QString::fromStdString(orphan).trimmed().toStdString()));
        move(orphan, code);
    }
    // The log is written only after the commit, and only when there is something to report.
    tx.commit();
    if (!report.lines.isEmpty())
        settings::logger()->WriteLog(tr("DeptSetting"), report.lines.join(QLatin1Char('\n')));
    return report;
}

} // namespace horalog::personnel
