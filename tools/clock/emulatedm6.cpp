/*
 * Emulates an M6 time clock by answering the M6 command set from the user and punch state shared
 * with EmulatedDevice. executeFamily decodes each request's UTF-8 text, validates it with the
 * small parsers below, reads or changes that state, and replies with an OK or error frame. Any
 * command number it does not handle goes to the base class. The list command can be capped with
 * setListWordLimit, so the block may then carry fewer users than the count it announces.
 */
#include "emulatedm6.h"

#include "devices/logline.h"

#include <optional>

namespace horalog::clock {

using devices::DeviceError;
using devices::Frame;
using devices::FrameKind;

namespace {

const QString kOk = QStringLiteral("状态=0");

// Accepts only an enrol number of exactly eight characters that parse as unsigned, so "00000012"
// gives 12 and "12" is refused.
std::optional<std::uint32_t> enrollOf(const QString& text)
{
    if (text.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint v = text.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::uint32_t(v);
}

// "YYMMDD" of the 2000s; an invalid date for anything else. By hand, since
// every log command carries one.
QDate dateOfYYMMDD(QStringView text)
{
    if (text.size() != 6)
        return {};
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const QChar a = text[2 * i], b = text[2 * i + 1];
        // isDigit() also accepts non-ASCII digits, so the code-point check keeps to '0'-'9' and
        // the arithmetic below stays within 0-9 per character.
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return {};
        v[i] = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    }
    // QDate rejects impossible days, so "250230" (30 February) yields an invalid date and the
    // callers treat it as a bad argument.
    return QDate(2000 + v[0], v[1], v[2]);
}

// Writes v as exactly two ASCII digits, so 7 becomes "07"; it is only meant for values from 0 to
// 99.
void appendTwo(QByteArray& out, int v)
{
    out.append(char('0' + v / 10)).append(char('0' + v % 10));
}

} // namespace

EmulatedM6::EmulatedM6(int machineNumber)
    : EmulatedDevice(devices::Family::M6, machineNumber, false)
{
}

Frame EmulatedM6::executeFamily(const Frame& request)
{
    const QString data = QString::fromUtf8(request.text);
    auto bad = [&](const QString& why) { return devices::makeErrorReply(request, DeviceError::BadArgument, why); };
    auto noUser = [&](const QString& e) {
        return devices::makeErrorReply(request, DeviceError::NoSuchUser, QStringLiteral("无此用户 %1").arg(e));
    };

    switch (request.command) {
    case 0:
        return reply(request, kOk);
    case 1: {
        int managers = 0;
        for (const auto& u : users())
            managers += u.manager ? 1 : 0;
        // The date and time are read once, so both fields describe the same moment.
        const QDateTime t = now();
        return reply(request,
            QStringLiteral("实际注册管理员人数=%1,实际注册总人数=%2,考勤记录件数=%3,日期=%4,时间=%5")
                .arg(managers)
                .arg(users().size())
                .arg(punchCount())
                .arg(t.toString(QStringLiteral("yyMMdd")), t.toString(QStringLiteral("HHmmss"))));
    }
    case 2: {
        // The two-digit year is placed in the 2000s: "250131" becomes 2025-01-31. The size check
        // also rejects text of any other length.
        const QDate d = QDate::fromString(QStringLiteral("20") + data, QStringLiteral("yyyyMMdd"));
        if (data.size() != 6 || !d.isValid())
            return bad(QStringLiteral("日期格式错误"));
        // Only the date changes; the emulated clock keeps its current time of day.
        setNow(QDateTime(d, now().time()));
        return reply(request, kOk);
    }
    case 3: {
        const QTime t = QTime::fromString(data, QStringLiteral("HHmmss"));
        if (data.size() != 6 || !t.isValid())
            return bad(QStringLiteral("时间格式错误"));
        setNow(QDateTime(now().date(), t));
        return reply(request, kOk);
    }
    case 6: {
        const auto e = enrollOf(data);
        if (!e)
            return bad(QStringLiteral("用户号错误"));
        const auto it = users().constFind(*e);
        if (it == users().constEnd())
            return noUser(data);
        // The stored template is padded with zero bytes or cut to kTemplateSize, so the block
        // always has that length, even when no fingerprint was enrolled.
        QByteArray block = it->fingerprint;
        block.resize(kTemplateSize, '\0');
        return reply(request,
            QStringLiteral("用户ID=%1,管理员=%2,是否有姓名=%3,姓名=%4")
                .arg(data)
                .arg(it->manager ? 1 : 0)
                .arg(it->name.isEmpty() ? 0 : 1)
                .arg(it->name),
            block);
    }
    case 8: {
        // The argument has the form "EEEEEEEE,YYMMDD". Without a comma, left(-1) returns the whole
        // text, so the comma < 0 test below is what rejects such a request.
        const qsizetype comma = data.indexOf(QLatin1Char(','));
        const auto e = enrollOf(data.left(comma));
        const QDate day = comma < 0 ? QDate() : dateOfYYMMDD(QStringView(data).mid(comma + 1));
        if (comma < 0 || !e || !day.isValid())
            return bad(QStringLiteral("参数错误"));
        if (!users().contains(*e))
            return noUser(data.left(comma));
        const QList<QTime> times = punchesOf(*e, day);
        // The record count is that of all punches of the day, even when the size limit below
        // leaves some of their lines out.
        QByteArray text = QStringLiteral("用户ID=%1,日期=%2,记录数=%3")
                              .arg(data.left(comma), data.mid(comma + 1))
                              .arg(times.size())
                              .toUtf8();
        QByteArray dayText;
        // The year is built by hand as "YYYY-MM-DD", so 2025-01-31 becomes "2025-01-31" and a
        // punch line reads "\n时间=2025-01-31 08:05". Only hours and minutes are written.
        appendTwo(dayText, day.year() / 100);
        appendTwo(dayText, day.year() % 100);
        dayText.append('-');
        appendTwo(dayText, day.month());
        dayText.append('-');
        appendTwo(dayText, day.day());
        static const QByteArray kTimeKey = QStringLiteral("\n时间=").toUtf8();
        for (const QTime& t : times) {
            QByteArray line = kTimeKey + dayText + ' ';
            appendTwo(line, t.hour());
            line.append(':');
            appendTwo(line, t.minute());
            // A day with more punches than one reply holds is a device limit;
            // the emulator keeps its replies within the host's area.
            if (text.size() + line.size() > kReplyTextLimit)
                break;
            text += line;
        }
        // The limit is counted in UTF-8 bytes, so the assembled bytes replace the frame's text
        // instead of passing through a QString again.
        Frame r = reply(request, QString());
        r.text = text;
        return r;
    }
    case 10: {
        const auto e = enrollOf(data);
        if (!e)
            return bad(QStringLiteral("用户号错误"));
        // Removing an enrol number that has no user still replies OK.
        userMap().remove(*e);
        return reply(request, kOk);
    }
    case 12:
        // Clears both users and punches; case 13 clears punches only.
        clearUsers();
        clearPunches();
        return reply(request, kOk);
    case 13:
        clearPunches();
        return reply(request, kOk);
    case 14: {
        const qsizetype comma = data.indexOf(QLatin1Char(','));
        const auto e = enrollOf(data.left(comma));
        if (comma < 0 || !e)
            return bad(QStringLiteral("参数错误"));
        auto it = userMap().find(*e);
        if (it == userMap().end())
            return noUser(data.left(comma));
        const QString name = data.mid(comma + 1);
        // The length is counted in QString characters before trailing spaces are trimmed, so "Li
        // " (eight characters) is accepted and stored as "Li".
        if (name.size() > 8)
            return bad(QStringLiteral("姓名超过8个字符"));
        QString trimmed = name;
        while (trimmed.endsWith(QLatin1Char(' ')))
            trimmed.chop(1);
        it->name = trimmed;
        return reply(request, kOk);
    }
    case 17: {
        const auto e = enrollOf(data);
        if (!e)
            return bad(QStringLiteral("用户号错误"));
        auto it = userMap().find(*e);
        if (it == userMap().end())
            return noUser(data);
        // This command only clears the manager flag; the user keeps every other field.
        it->manager = false;
        return reply(request, kOk);
    }
    case 20: {
        const auto e = enrollOf(data);
        if (!e)
            return bad(QStringLiteral("用户号错误"));
        if (request.block.size() != kTemplateSize)
            return bad(QStringLiteral("指纹数据长度错误"));
        // operator[] creates the user when absent; an existing user keeps its name and manager
        // flag, and only its fingerprint is replaced.
        EmulatedUser& u = userMap()[*e];
        u.enroll = *e;
        u.fingerprint = request.block;
        return reply(request, kOk);
    }
    case 21: {
        QByteArray block;
        int n = 0;
        for (const auto& u : users()) {
            if (n >= m_listWordLimit)
                break;
            // Each user is sent as a little-endian 32-bit word with the manager flag in the top
            // bit: manager 12 gives 0x8000000C, sent as bytes 0C 00 00 80.
            const std::uint32_t w = u.enroll + (u.manager ? 0x80000000u : 0u);
            block.append(char(w & 0xff))
                .append(char((w >> 8) & 0xff))
                .append(char((w >> 16) & 0xff))
                .append(char(w >> 24));
            ++n;
        }
        // The count is that of all users, so it can exceed the words in the block when
        // m_listWordLimit stops the loop early.
        return reply(request, QStringLiteral("用户数=%1\n").arg(users().size()), block);
    }
    default:
        return EmulatedDevice::executeFamily(request);
    }
}

} // namespace horalog::clock
