#pragma once
// The one conversion between the windows' dates (QDate) and the dates of the
// engine, the jobs and the database (engine::Date). An invalid QDate is no
// date, and no date is an invalid QDate.

#include "engine/date.h"

#include <QDate>

namespace horalog::data {

inline engine::Date toDate(const QDate& d)
{
    if (!d.isValid())
        return {};
    return engine::Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

inline QDate toQDate(engine::Date d)
{
    if (!d.valid())
        return {};
    const auto ymd = d.ymd();
    return QDate(ymd.year, static_cast<int>(ymd.month), static_cast<int>(ymd.day));
}

} // namespace horalog::data
