/*
 * Converts between the stored weekly rest code and the fourteen boxes, and writes codes to
 * employee rows in a transaction that claims the EMPLOYEE table. normalRestCode validates a typed
 * code and then rebuilds it by passing it through the boxes, so its answer is ordered and merged.
 */
#include "registrations/restdays.h"

#include "data/registrationtables.h"

namespace horalog::registrations {

QString restCodeFromBoxes(const RestBoxes& boxes)
{
    QString code;
    for (int day = 1; day <= 7; ++day) {
        // Day d uses elements 2d-2 and 2d-1. Saturday (6) is elements 10 and 11: element 11 alone
        // gives "62", and both give "63".
        const bool morning = boxes[static_cast<size_t>(2 * day - 2)];
        const bool afternoon = boxes[static_cast<size_t>(2 * day - 1)];
        if (morning && afternoon)
            code += QString::number(day) + QLatin1Char('3');
        else if (morning)
            code += QString::number(day) + QLatin1Char('1');
        else if (afternoon)
            code += QString::number(day) + QLatin1Char('2');
    }
    return code;
}

RestBoxes restBoxesFromCode(const QString& code)
{
    RestBoxes boxes{};
    const QString c = code.trimmed();
    for (qsizetype i = 0; i + 1 < c.size(); i += 2) {
        // digitValue is -1 for a non-digit, so such a pair drops out at the weekday check.
        const int day = c.at(i).digitValue();
        const QChar half = c.at(i + 1);
        if (day < 1 || day > 7)
            continue;
        const auto morning = static_cast<size_t>(2 * day - 2);
        if (half == QLatin1Char('1')) {
            boxes[morning] = true;
        } else if (half == QLatin1Char('2')) {
            boxes[morning + 1] = true;
        } else if (half == QLatin1Char('3')) {
            boxes[morning] = true;
            boxes[morning + 1] = true;
        }
    }
    return boxes;
}

std::optional<QString> normalRestCode(const QString& code)
{
    const QString c = code.trimmed();
    // Unlike restBoxesFromCode, a bad pair or an odd length refuses the whole code. The round trip
    // then sorts and merges, so "7172" gives "73".
    if (c.size() % 2)
        return std::nullopt;
    for (qsizetype i = 0; i < c.size(); i += 2) {
        const int day = c.at(i).digitValue();
        const int half = c.at(i + 1).digitValue();
        if (day < 1 || day > 7 || half < 1 || half > 3)
            return std::nullopt;
    }
    return restCodeFromBoxes(restBoxesFromCode(c));
}

Outcome AssignRestCode(
    data::Connection& db, const data::Period& period, const QStringList& employees, const QString& code)
{
    const auto ids = workNumbers(employees);
    if (ids.empty())
        return Outcome::refused(tr("SelectPersonAwoke"));
    if (QString error = checkPopulation(db, period, ids); !error.isEmpty())
        return Outcome::refused(error);
    data::Transaction tx(db, data::WriteClaim{{"EMPLOYEE"}, {}});
    // The code is stored trimmed, as given.
    const auto n = data::setRestCode(db, ids, period.begin, period.endBound(), code.trimmed().toStdString());
    tx.commit();
    return Outcome::done(static_cast<int>(n));
}

Outcome ClearRestCodes(data::Connection& db, const std::vector<int64_t>& employeeNtds)
{
    // An empty list answers zero rows without a transaction.
    if (employeeNtds.empty())
        return Outcome::done(0);
    data::Transaction tx(db, data::WriteClaim{{"EMPLOYEE"}, {}});
    const auto n = data::clearRestCodes(db, employeeNtds);
    tx.commit();
    return Outcome::done(static_cast<int>(n));
}

} // namespace horalog::registrations
