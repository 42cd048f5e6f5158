/*
 * Helpers shared by the registrations: message texts, the remark date, cleaning an employee list
 * and checking it against the period's employees.
 */
#include "registrations/outcome.h"

#include "data/registrationtables.h"
#include "texts/language.h"

#include <set>

namespace horalog::registrations {

QString tr(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

std::string remarkTime(const QDate& today)
{
    // Formatted by Qt, so an invalid date gives an empty text.
    return today.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::vector<std::string> workNumbers(const QStringList& employees)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const QString& e : employees) {
        std::string id = e.trimmed().toStdString();
        // seen keeps the first of any duplicates: {" 003", "003", ""} gives {"003"}; blanks are
        // dropped.
        if (!id.empty() && seen.insert(id).second)
            out.push_back(std::move(id));
    }
    return out;
}

QString checkPopulation(data::Connection& db, const data::Period& period, const std::vector<std::string>& employees)
{
    // A period without days checks nothing and accepts every work number.
    if (!period.hasDays())
        return {};
    const auto missing = data::employeesNotInPeriod(db, employees, period.begin, period.endBound());
    if (missing.empty())
        return {};
    QStringList ids;
    for (const auto& m : missing)
        ids << QString::fromStdString(m);
    return ids.join(QStringLiteral(", ")) + QStringLiteral(": ") + tr("EmplNotInPeriodAwoke");
}

} // namespace horalog::registrations
