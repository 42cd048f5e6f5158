#include "logline.h"

namespace horalog::devices {

QString enrollText(qint64 enrollNumber)
{
    return QStringLiteral("%1").arg(enrollNumber, 8, 10, QLatin1Char('0'));
}

QString formatLogLine(int machine, const QDateTime &time, int enrollNumber, QChar flag)
{
    if (machine < 0 || machine > 999 || enrollNumber < 0 || enrollNumber > 99999999 || !time.isValid()
        || time.date().year() < 1000 || time.date().year() > 9999)
        return {};
    return QStringLiteral("%1%2%3%4")
        .arg(machine, 3, 10, QLatin1Char('0'))
        .arg(time.toString(QStringLiteral("yyyyMMddHHmmss")))
        .arg(flag)
        .arg(enrollNumber, 8, 10, QLatin1Char('0'));
}

std::optional<PunchRecord> parseLogLine(const QString &line, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<PunchRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (line.size() != kLogLineLength)
        return fail(QStringLiteral("punch record \"%1\" has %2 characters, not 26").arg(line).arg(line.size()));
    for (int i = 0; i < kLogLineLength; ++i) {
        if (i == 17)
            continue;
        const QChar c = line.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fail(QStringLiteral("punch record \"%1\" has a non-digit at position %2").arg(line).arg(i + 1));
    }
    PunchRecord rec;
    rec.machine = line.left(3).toInt();
    rec.time = QDateTime::fromString(line.mid(3, 14), QStringLiteral("yyyyMMddHHmmss"));
    if (!rec.time.isValid())
        return fail(QStringLiteral("punch record \"%1\" holds no valid time").arg(line));
    rec.flag = line.at(17);
    rec.enrollNumber = line.mid(18, 8).toInt();
    return rec;
}

} // namespace horalog::devices
