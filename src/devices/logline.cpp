/*
 * Converts punch records between their fixed 26-character text and the fields of PunchRecord.
 * formatLogLine checks every value first, so each number fits its column. It then writes the
 * digits straight into the buffer. parseLogLine checks the length and digits before it converts
 * any field.
 */
#include "logline.h"

namespace horalog::devices {

QString enrollText(qint64 enrollNumber)
{
    // Example: 456 becomes "00000456". A number longer than eight digits is not cut.
    return QStringLiteral("%1").arg(enrollNumber, 8, 10, QLatin1Char('0'));
}

namespace {
// Writes value as `width` decimal digits at out[pos]. Collections format
// tens of thousands of records, so this stays clear of locale and time-zone
// machinery.
void putDigits(QChar* out, int pos, int width, qint64 value)
{
    for (int i = width - 1; i >= 0; --i) {
        // Digits are written from the right. Digits beyond `width` would be lost silently, which
        // is why callers check ranges first.
        out[pos + i] = QChar(u'0' + char16_t(value % 10));
        value /= 10;
    }
}
} // namespace

QString formatLogLine(int machine, const QDate& day, const QTime& time, int enrollNumber, QChar flag)
{
    // Limiting the year to 1000..9999 keeps it at exactly four digits, so the line is always 26
    // characters or empty.
    if (machine < 0 || machine > 999 || enrollNumber < 0 || enrollNumber > 99999999 || !day.isValid() || !time.isValid()
        || day.year() < 1000 || day.year() > 9999)
        return {};
    // Leaving the buffer uninitialised is fine because the writes below cover every position from
    // 0 to 25.
    QString line(kLogLineLength, Qt::Uninitialized);
    QChar* p = line.data();
    putDigits(p, 0, 3, machine);
    putDigits(p, 3, 4, day.year());
    putDigits(p, 7, 2, day.month());
    putDigits(p, 9, 2, day.day());
    putDigits(p, 11, 2, time.hour());
    putDigits(p, 13, 2, time.minute());
    putDigits(p, 15, 2, time.second());
    // The flag is copied as given; parseLogLine likewise accepts any character there.
    p[17] = flag;
    putDigits(p, 18, 8, enrollNumber);
    return line;
}

QString formatLogLine(int machine, const QDateTime& time, int enrollNumber, QChar flag)
{
    if (!time.isValid())
        return {};
    return formatLogLine(machine, time.date(), time.time(), enrollNumber, flag);
}

std::optional<PunchRecord> parseLogLine(const QString& line, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<PunchRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (line.size() != kLogLineLength)
        return fail(QStringLiteral("punch record \"%1\" has %2 characters, not 26").arg(line).arg(line.size()));
    for (int i = 0; i < kLogLineLength; ++i) {
        // Position 17 is the flag and may be any character.
        if (i == 17)
            continue;
        const QChar c = line.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fail(QStringLiteral("punch record \"%1\" has a non-digit at position %2").arg(line).arg(i + 1));
    }
    // Field widths are at most 8 digits, so the value always fits in an int.
    auto num = [&](int pos, int width) {
        int v = 0;
        for (int i = pos; i < pos + width; ++i)
            v = v * 10 + (line.at(i).unicode() - '0');
        return v;
    };
    PunchRecord rec;
    rec.machine = num(0, 3);
    rec.day = QDate(num(3, 4), num(7, 2), num(9, 2));
    rec.time = QTime(num(11, 2), num(13, 2), num(15, 2));
    // Out-of-range parts such as month 13 or hour 25 make QDate or QTime invalid, and the line is
    // refused.
    if (!rec.day.isValid() || !rec.time.isValid())
        return fail(QStringLiteral("punch record \"%1\" holds no valid time").arg(line));
    rec.flag = line.at(17);
    rec.enrollNumber = num(18, 8);
    return rec;
}

} // namespace horalog::devices
