#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace horalog::devices {

// The punch record in which downloaded punches leave the device layer:
// 26 characters, machine number (3 digits), time "yyyyMMddhhmmss", one flag
// character, enrol number (8 digits). Example: machine 1, 2009-03-05 08:07:00,
// enrol number 456 give "00120090305080700000000456".
inline constexpr int kLogLineLength = 26;

struct PunchRecord {
    int machine = 0;
    QDate day;
    QTime time;
    QChar flag = QLatin1Char('0');
    int enrollNumber = 0;

    QDateTime dateTime() const { return QDateTime(day, time); }
    bool operator==(const PunchRecord&) const = default;
};

// Formats a punch record. A machine number outside 0..999, an enrol number
// outside 0..99999999 or an invalid time cannot be written in 26 characters:
// the result is then empty, never a line of another length.
QString formatLogLine(int machine, const QDateTime& time, int enrollNumber, QChar flag = QLatin1Char('0'));
QString formatLogLine(
    int machine, const QDate& day, const QTime& time, int enrollNumber, QChar flag = QLatin1Char('0'));

// Parses a punch record; std::nullopt with *error set when the text is not
// one (wrong length, non-digits, impossible date or time).
std::optional<PunchRecord> parseLogLine(const QString& line, QString* error = nullptr);

// The enrol number as the devices and EMPCAR know it: eight digits, leading zeros.
QString enrollText(qint64 enrollNumber);

} // namespace horalog::devices
