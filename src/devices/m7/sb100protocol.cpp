/*
 * Encodes and decodes the M7 binary blocks and texts, with all multi-byte values in big-endian
 * order. A listed record packs a 32-bit enrolment, a 16-bit machine number and one byte each for
 * backup and privilege. A template block holds kTemplateWords words of four bytes. Its text form
 * writes each word as eight uppercase hex digits separated by single spaces. Two key=value helpers
 * read reply texts, one stopping a value at the next comma and the other taking the rest of the
 * text.
 */
#include "sb100protocol.h"

#include <QStringList>

#include <cctype>

namespace horalog::devices::m7 {

namespace {

void put32(QByteArray& out, std::uint32_t v)
{
    // The most significant byte comes first, so 0x01020304 becomes the bytes 01 02 03 04.
    out.append(char(v >> 24)).append(char((v >> 16) & 0xff)).append(char((v >> 8) & 0xff)).append(char(v & 0xff));
}

std::uint32_t get32(const QByteArray& in, qsizetype at)
{
    // The caller must make sure four bytes exist from at.
    const auto b = [&](qsizetype i) { return std::uint32_t(std::uint8_t(in[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

void appendListedRecord(QByteArray& block, const ListedRecord& record)
{
    put32(block, record.enroll);
    // Only the low 16 bits of eMachine and the low 8 bits of backup and privilege are kept, so
    // each record takes eight bytes.
    block.append(char((record.eMachine >> 8) & 0xff)).append(char(record.eMachine & 0xff));
    block.append(char(record.backup & 0xff)).append(char(record.privilege & 0xff));
}

std::optional<std::vector<ListedRecord>> parseListedRecords(const QByteArray& block)
{
    // A size that is not a whole number of records is rejected. An empty block gives an empty
    // list.
    if (block.size() % kListedRecordSize != 0)
        return std::nullopt;
    std::vector<ListedRecord> out;
    out.reserve(std::size_t(block.size() / kListedRecordSize));
    for (qsizetype at = 0; at < block.size(); at += kListedRecordSize) {
        ListedRecord r;
        r.enroll = get32(block, at);
        r.eMachine = (int(std::uint8_t(block[at + 4])) << 8) | int(std::uint8_t(block[at + 5]));
        r.backup = int(std::uint8_t(block[at + 6]));
        r.privilege = int(std::uint8_t(block[at + 7]));
        out.push_back(r);
    }
    return out;
}

QByteArray templateBlock(const std::vector<std::int32_t>& words)
{
    QByteArray out;
    out.reserve(kTemplateBlockSize);
    for (int i = 0; i < kTemplateWords; ++i)
        put32(out, std::uint32_t(i < int(words.size()) ? words[std::size_t(i)] : 0));
    return out;
}

std::optional<std::vector<std::int32_t>> templateWords(const QByteArray& block)
{
    if (block.size() != kTemplateBlockSize)
        return std::nullopt;
    // The vector has kTemplateArraySize entries, but only the first kTemplateWords are filled from
    // the block. The rest stay zero.
    std::vector<std::int32_t> words(kTemplateArraySize, 0);
    for (int i = 0; i < kTemplateWords; ++i)
        words[std::size_t(i)] = std::int32_t(get32(block, qsizetype(i) * 4));
    return words;
}

QString templateToText(const std::vector<std::int32_t>& words)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(kTemplateTextSize);
    for (int i = 0; i < kTemplateWords; ++i) {
        if (i > 0)
            out.append(' ');
        const std::uint32_t v = std::uint32_t(i < int(words.size()) ? words[std::size_t(i)] : 0);
        // Each word becomes eight digits, most significant first. For example, 255 becomes
        // "000000FF" and -1 becomes "FFFFFFFF".
        for (int shift = 28; shift >= 0; shift -= 4)
            out.append(kDigits[(v >> shift) & 0xf]);
    }
    return QString::fromLatin1(out);
}

std::vector<std::int32_t> templateFromText(const QString& text)
{
    std::vector<std::int32_t> words(kTemplateArraySize, 0);
    qsizetype at = 0;
    // Group i starts at 9*i. Reading stops at the first short or non-hex group, and the remaining
    // words stay zero. Lowercase digits are accepted here, though isTemplateText demands
    // uppercase.
    for (int i = 0; i < kTemplateWords; ++i, at += 9) {
        if (at + 8 > text.size())
            break;
        bool ok = false;
        const uint v = QStringView(text).mid(at, 8).toUInt(&ok, 16);
        // toUInt accepts a sign or blanks; a group is eight hex digits only.
        bool digits = true;
        for (qsizetype k = at; k < at + 8; ++k)
            digits = digits && isxdigit(text[k].unicode() < 128 ? int(text[k].unicode()) : 'x');
        if (!ok || !digits)
            break;
        words[std::size_t(i)] = std::int32_t(v);
    }
    return words;
}

bool isTemplateText(const QByteArray& text)
{
    if (text.size() != kTemplateTextSize)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every ninth character, at index 8, 17 and so on, must be a space, and all others must be
        // uppercase hex digits.
        const bool separator = i % 9 == 8;
        if (separator ? text[i] != ' ' : !isUpperHex(text[i]))
            return false;
    }
    return true;
}

std::optional<QString> valueOf(const QString& text, const QString& key)
{
    for (const QString& part : text.split(QLatin1Char(','))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Keys are compared after trimming, and eq > 0 means a part with nothing before its '='
        // never matches. The first match wins. For example, "A = 1, B=2" with key "B" gives "2".
        if (eq > 0 && QStringView(part).left(eq).trimmed() == key)
            return part.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<QString> tailValueOf(const QString& text, const QString& key)
{
    const QString marker = key + QLatin1Char('=');
    qsizetype at = -1;
    // The key counts only at the start or right after a comma, so "XB=1" does not match key "B".
    // The value runs to the end of the text, so "A=1,B=x,y" with key "B" gives "x,y".
    if (text.startsWith(marker))
        at = 0;
    else if (const qsizetype i = text.indexOf(QLatin1Char(',') + marker); i >= 0)
        at = i + 1;
    if (at < 0)
        return std::nullopt;
    return text.mid(at + marker.size());
}

} // namespace horalog::devices::m7
