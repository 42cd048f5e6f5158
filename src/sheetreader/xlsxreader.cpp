// .xlsx: a zip of XML parts. The workbook part names the sheets in their
// order and, through its relationships, the part of each; the shared strings
// hold the texts that cells refer to by number; the styles say which number
// formats are dates. The sheet part is read as it unpacks, so a sheet that
// breaks a limit stops the read early.
#include "sheetreader/sheetbuilder.h"

#include <QHash>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace horalog::sheetreader {

using detail::fail;

namespace {

// ---- the zip, read from memory -------------------------------------------

struct MemoryFile {
    const QByteArray* data;
    qint64 pos = 0;
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return new MemoryFile{static_cast<const QByteArray*>(opaque)};
}

// Copies at most the bytes left after the cursor and moves the cursor by that much. At the end of
// the buffer every call copies nothing and returns 0.
uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* f = static_cast<MemoryFile*>(stream);
    const qint64 left = f->data->size() - f->pos;
    const qint64 n = std::max<qint64>(0, std::min<qint64>(left, static_cast<qint64>(size)));
    if (n > 0)
        std::memcpy(buf, f->data->constData() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return static_cast<uLong>(n);
}

// Reading an archive never writes, so every write reports zero bytes.
uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<MemoryFile*>(stream)->pos);
}

// Offsets larger than the whole buffer are refused first, so the cast to qint64 below cannot turn
// negative. With 100 bytes, SEEK_END with offset 10 lands on 90. SEEK_CUR from 95 with offset 10
// gives 105, which is refused and leaves the cursor where it was.
long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(stream);
    const qint64 size = f->data->size();
    if (offset > static_cast<ZPOS64_T>(size))
        return -1;
    const auto off = static_cast<qint64>(offset);
    qint64 target = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        target = off;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        target = f->pos + off;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        target = size - off;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > size)
        return -1;
    f->pos = target;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf stream)
{
    delete static_cast<MemoryFile*>(stream);
    return 0;
}

// No stream error is kept; problems show up as short reads or refused seeks instead.
int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

// Reads parts of an in-memory zip one at a time and caps the total unpacked across all parts.
// Opening a part closes whichever one was open, so only one part is readable at any moment.
class Zip {
public:
    Zip(const QByteArray& data, const Limits& limits)
        : m_data(data)
        , m_limits(limits)
    {
        // These callbacks send minizip's file access to the buffer. opaque hands memOpen the
        // bytes, and memOpen ignores the name given to unzOpen2_64.
        zlib_filefunc64_def io{};
        io.zopen64_file = memOpen;
        io.zread_file = memRead;
        io.zwrite_file = memWrite;
        io.ztell64_file = memTell;
        io.zseek64_file = memSeek;
        io.zclose_file = memClose;
        io.zerror_file = memError;
        io.opaque = const_cast<QByteArray*>(&m_data);
        m_zip = unzOpen2_64("workbook", &io);
        if (!m_zip)
            fail(QStringLiteral("The file is not a valid .xlsx workbook: its zip directory cannot be read."));
    }
    ~Zip()
    {
        // An entry left half-read is closed before the archive itself.
        if (m_open)
            unzCloseCurrentFile(m_zip);
        unzClose(m_zip);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Besides testing, this makes the part minizip's current entry, which open() relies on right
    // after. The 2 asks minizip for a match that ignores case.
    bool has(const QString& part) { return unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK; }

    // Opens a part for reading; false when the zip has no such part.
    bool open(const QString& part)
    {
        // A part whose XML ended before its bytes did is simply closed.
        if (m_open) {
            unzCloseCurrentFile(m_zip);
            m_open = false;
        }
        // Set before the lookup, so later messages name the part that was asked for.
        m_part = part;
        if (!has(part))
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            fail(QStringLiteral("The workbook is damaged: the zip entry %1 cannot be read.").arg(part));
        // Bit 0 of a zip entry's general-purpose flag marks encryption.
        if (info.flag & 1)
            fail(QStringLiteral("The workbook is encrypted; save it without a password and import it again."));
        // Only method 0 (stored) and deflate are accepted.
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            fail(QStringLiteral("The workbook part %1 is packed in a way this reader does not know (method %2).")
                     .arg(part)
                     .arg(info.compression_method));
        // What the entry says it holds is checked before anything unpacks;
        // what it really holds is counted while it unpacks.
        m_declared = static_cast<qint64>(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(1) << 62));
        // The declared size was clamped to 2^62 so it fits qint64. Subtracting from the limit
        // avoids overflowing m_unpacked + m_declared. With a 100 MB limit and 90 MB already
        // unpacked, a part declaring 20 MB is refused before a byte unpacks.
        if (m_declared > m_limits.maxUnpackedBytes - m_unpacked)
            tooLarge();
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            fail(QStringLiteral("The workbook is damaged: the zip entry %1 cannot be opened.").arg(part));
        m_open = true;
        // m_read counts this part only; m_unpacked keeps growing over every part opened.
        m_read = 0;
        return true;
    }

    // The next piece of the open part; empty at its end.
    QByteArray read()
    {
        // Before any open and after a part's end, every call returns empty.
        if (!m_open)
            return {};
        // Reading in 64 KiB pieces keeps a large sheet from being held whole in memory.
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        const int n = unzReadCurrentFile(m_zip, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0)
            fail(QStringLiteral("The workbook is damaged: the zip entry %1 does not unpack (error %2).")
                     .arg(m_part)
                     .arg(n));
        // Zero bytes marks the entry's end. Closing it is where minizip reports a CRC mismatch,
        // and the byte count is compared with the declared size. A truncated or padded entry
        // therefore fails here.
        if (n == 0) {
            m_open = false;
            const int rc = unzCloseCurrentFile(m_zip);
            if (rc == UNZ_CRCERROR)
                fail(QStringLiteral("The workbook is damaged: the zip entry %1 fails its checksum.").arg(m_part));
            if (rc != UNZ_OK)
                fail(QStringLiteral("The workbook is damaged: the zip entry %1 does not unpack.").arg(m_part));
            if (m_read != m_declared)
                fail(QStringLiteral("The workbook is damaged: the zip entry %1 holds %2 bytes, not the %3 it declares.")
                         .arg(m_part)
                         .arg(m_read)
                         .arg(m_declared));
            return {};
        }
        // Counting each chunk stops an entry that lies about its size, or a whole archive past the
        // limit, as soon as it crosses, not after unpacking.
        m_read += n;
        m_unpacked += n;
        if (m_read > m_declared)
            fail(QStringLiteral("The workbook is damaged: the zip entry %1 unpacks to more than it declares.")
                     .arg(m_part));
        if (m_unpacked > m_limits.maxUnpackedBytes)
            tooLarge();
        chunk.truncate(n);
        return chunk;
    }

    // A whole part (a small one: the workbook, its relationships, styles).
    QByteArray readAll(const QString& part)
    {
        QByteArray all;
        if (!open(part))
            return all;
        for (QByteArray piece = read(); !piece.isEmpty(); piece = read())
            all += piece;
        return all;
    }

private:
    // The limit is shown in whole MB; the shift rounds down, so a 1.5 MB limit reads as 1.
    [[noreturn]] void tooLarge() const
    {
        fail(QStringLiteral("The workbook unpacks to more than %1 MB (part %2); it is refused as a possible zip bomb.")
                 .arg(m_limits.maxUnpackedBytes >> 20)
                 .arg(m_part));
    }

    // A reference to the caller's buffer, which must outlive the Zip and its minizip handle.
    const QByteArray& m_data;
    const Limits m_limits;
    unzFile m_zip = nullptr;
    bool m_open = false;
    QString m_part;
    qint64 m_declared = 0;
    qint64 m_read = 0;
    qint64 m_unpacked = 0; // of all parts so far
};

// ---- XML read as the part unpacks ----------------------------------------

class XmlPart {
public:
    // Wraps whichever entry the Zip has open, so the caller opens the part first. The reader
    // starts empty; the first next() fails for lack of data and pulls the first chunk.
    XmlPart(Zip& zip, const QString& part)
        : m_zip(zip)
        , m_part(part)
    {
    }

    // The next token; EndDocument at the end. Refuses document type
    // declarations: no workbook needs one, and entities are a way to blow up.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto t = m_xml.readNext();
            if (t == QXmlStreamReader::DTD)
                fail(QStringLiteral("The workbook part %1 carries a document type declaration; it is refused.")
                         .arg(m_part));
            if (t == QXmlStreamReader::EndDocument && !m_ended) {
                // The rest of the entry is read too, so that its checksum and
                // size are checked: a part is trusted only whole.
                while (!m_zip.read().isEmpty()) { }
                m_ended = true;
            }
            if (t != QXmlStreamReader::Invalid)
                return t;
            // The reader runs dry at every chunk boundary, which is not a real error while the zip
            // still has bytes. Once nothing is left, it falls through to the failure below as
            // cut-off XML.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_ended) {
                const QByteArray piece = m_zip.read();
                if (!piece.isEmpty()) {
                    m_xml.addData(piece);
                    continue;
                }
                m_ended = true;
            }
            fail(QStringLiteral("The workbook part %1 is not well-formed XML (line %2, column %3: %4).")
                     .arg(m_part)
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.columnNumber())
                     .arg(m_xml.errorString()));
        }
    }

    QXmlStreamReader& xml() { return m_xml; }
    QStringView name() const { return m_xml.name(); }
    QStringView attribute(QLatin1StringView name) const { return m_xml.attributes().value(name); }

    // The text of the element just started, every nested text included
    // (a rich text's runs), phonetic guides left out; the reader stands on
    // its end element afterwards.
    QString elementText()
    {
        QString s;
        // Depth 1 stands for the element the reader is already on, so the loop stops right after
        // its matching end element.
        int depth = 1;
        int skipDepth = 0; // inside <rPh>
        while (depth > 0) {
            switch (next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                // skipDepth holds the depth of the outermost rPh, and text is dropped until that
                // element closes. <si><t>a</t><rPh><t>b</t></rPh></si> yields "a".
                if (!skipDepth && m_xml.name() == QLatin1String("rPh"))
                    skipDepth = depth;
                break;
            case QXmlStreamReader::EndElement:
                if (depth == skipDepth)
                    skipDepth = 0;
                --depth;
                break;
            case QXmlStreamReader::Characters:
                if (!skipDepth)
                    s += m_xml.text();
                break;
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("The workbook part %1 ends inside an element.").arg(m_part));
            default:
                break;
            }
        }
        return s;
    }

private:
    Zip& m_zip;
    QString m_part;
    QXmlStreamReader m_xml;
    bool m_ended = false;
};

// OOXML writes characters that XML cannot carry as _xHHHH_.
QString unescapeOoxml(const QString& s)
{
    // Text without "_x" is returned as it is.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Needs seven characters: underscore, x, four hex digits, underscore. "a_x0041_b" becomes
        // "aAb". When the four are not hex, the underscore is copied and the scan moves on by one.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// "xl/workbook.xml" + "worksheets/sheet1.xml", or an absolute "/xl/...".
QString resolvePart(const QString& base, const QString& target)
{
    QStringList parts;
    if (!target.startsWith(u'/')) {
        parts = base.split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            parts.removeLast(); // the base's file name
    }
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        // A ".." with nothing left to climb is dropped rather than failing. "../../x" from
        // "xl/workbook.xml" goes ["xl"], [], [], ["x"] and resolves to "x".
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(u'/');
}

QString relsOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With no slash lastIndexOf is -1, so
    // "workbook.xml" gives "_rels/workbook.xml.rels".
    const int slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, QString> readRelationships(Zip& zip, const QString& part)
{
    QHash<QString, QString> targets; // id -> part
    const QString rels = relsOf(part);
    // A part without a relationships entry simply has no targets.
    if (!zip.open(rels))
        return targets;
    XmlPart xml(zip, rels);
    for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next()) {
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            // External targets point outside the package, so they name no zip entry and are left
            // out.
            if (xml.attribute(QLatin1StringView("TargetMode")) == QLatin1String("External"))
                continue;
            // QHash::insert overwrites, so a repeated Id keeps its last target.
            targets.insert(xml.attribute(QLatin1StringView("Id")).toString(),
                resolvePart(part, xml.attribute(QLatin1StringView("Target")).toString()));
        }
    }
    return targets;
}

// ---- number formats -------------------------------------------------------

enum class NumberKind { Plain, Date, Time, DateTime };

// What a number format shows: a date, a time, both, or a plain number. Texts
// in quotes, escaped characters and colours or conditions in brackets say
// nothing; [h], [mm], [ss] are elapsed times.
NumberKind kindOfFormat(const QString& code)
{
    // "d/m/yyyy" is Date and "h:mm" is Time. "dd.mm.yyyy hh:mm" is DateTime. "[h]:mm" is Time,
    // because its m comes after an hour has set time.
    bool date = false, time = false;
    // Only the first section (positive numbers) decides.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // A bracket made of one letter repeated, h, m or s, such as [hh] or [mm], counts as
            // time. Any other bracket, such as a colour or a condition, is ignored.
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's')
                && inner.count(inner[0]) == inner.size())
                time = true;
            i = end < 0 ? code.size() : end;
        } else if (c == u'y' || c == u'd' || c == u'e') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            // Months unless next to hours or seconds; a plain "m" among dates.
            date = date || !time;
        } else if (c == u'g' && code.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            i += 6;
        }
    }
    if (date && time)
        return NumberKind::DateTime;
    if (date)
        return NumberKind::Date;
    if (time)
        return NumberKind::Time;
    return NumberKind::Plain;
}

// Built-in ids have no format code in the styles part, so their kind is fixed here. Any id not
// listed is Plain.
NumberKind kindOfBuiltInFormat(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return NumberKind::Date;
    if (id == 22)
        return NumberKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47))
        return NumberKind::Time;
    return NumberKind::Plain;
}

std::vector<NumberKind> readStyles(Zip& zip, const QString& part)
{
    // Holds one entry per xf in cellXfs, in order, so a cell's s attribute indexes it directly. A
    // workbook without a styles part gets an empty list, and every number stays plain.
    std::vector<NumberKind> styles;
    if (part.isEmpty() || !zip.open(part))
        return styles;
    QHash<int, NumberKind> custom;
    XmlPart xml(zip, part);
    bool inCellXfs = false;
    for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next()) {
        if (t == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                // Custom kinds are looked up as each xf is met, so only numFmt entries read before
                // cellXfs count. A custom id overrides the built-in kind of the same number.
                custom.insert(xml.attribute(QLatin1StringView("numFmtId")).toInt(),
                    kindOfFormat(xml.attribute(QLatin1StringView("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                // A missing or unreadable numFmtId reads as 0.
                const int id = xml.attribute(QLatin1StringView("numFmtId")).toInt();
                styles.push_back(custom.contains(id) ? custom.value(id) : kindOfBuiltInFormat(id));
            }
        } else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return styles;
}

// ---- shared strings -------------------------------------------------------

QStringList readSharedStrings(Zip& zip, const QString& part, const Limits& limits)
{
    // A text's position in this list is the number that a cell of type s carries.
    QStringList strings;
    if (part.isEmpty() || !zip.open(part))
        return strings;
    XmlPart xml(zip, part);
    for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next()) {
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            // Checked before appending, so the list holds at most maxCells texts.
            if (strings.size() >= limits.maxCells)
                fail(QStringLiteral("The workbook has more than %1 texts; the import reads at most that many.")
                         .arg(limits.maxCells));
            strings << unescapeOoxml(xml.elementText());
        }
    }
    return strings;
}

// ---- the sheet ------------------------------------------------------------

// "B12" -> column 1 (and row 12); false when it is no cell reference.
bool parseReference(QStringView ref, int& column, int& row)
{
    // Letters are read as a base-26 number with A as 1. "AA" is 1 × 26 + 1 = 27, which is column
    // 26 after the final minus one. Only ASCII letters count, lower case included.
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        // Capping the letter value keeps an endless run of letters from overflowing c.
        if (c > 1 << 20)
            return false;
        ++i;
    }
    // No letters (as in "12" or "$B$12") or letters with no row number after them is no reference.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > (1 << 30))
        return false;
    column = static_cast<int>(c - 1);
    row = static_cast<int>(r);
    return true;
}

// A spreadsheet's day number as a date and time: day 1 is 1900-01-01 and the
// old spreadsheet programs count a 29 February 1900 that never was, so the
// days from 1 March 1900 on are one ahead. The 1904 system counts from
// 1904-01-01.
Cell dateCell(double serial, NumberKind kind, bool date1904)
{
    // Outside 1900..9999 it stays a number.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return Cell::fromNumber(serial);
    // Fractions are rounded to whole seconds. A value just below the next day, such as 0.999999,
    // rounds to 86400 seconds and carries into the following day at 00:00.
    double days = std::floor(serial);
    int seconds = static_cast<int>(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    QDate d;
    // In the 1900 system, serial 1 is 1899-12-31 + 1 = 1900-01-01. Serial 60, the day that never
    // was, lands on 28 February. Serial 61 is 1899-12-30 + 61 = 1900-03-01. In the 1904 system
    // serial 0 is 1904-01-01.
    if (date1904)
        d = QDate(1904, 1, 1).addDays(static_cast<qint64>(days));
    else if (days >= 61)
        d = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    else
        d = QDate(1899, 12, 31).addDays(static_cast<qint64>(days) - (days == 60 ? 1 : 0));
    Cell c;
    c.number = serial;
    c.date = d;
    c.time = QTime(0, 0).addSecs(seconds);
    // Time drops the date, and a DateTime at exactly midnight becomes a Date. The default case
    // covers Date.
    switch (kind) {
    case NumberKind::Time:
        c.kind = Cell::Kind::Time;
        c.date = QDate();
        break;
    case NumberKind::DateTime:
        c.kind = seconds ? Cell::Kind::DateTime : Cell::Kind::Date;
        break;
    default:
        c.kind = Cell::Kind::Date;
        break;
    }
    if (c.kind == Cell::Kind::Date)
        c.time = QTime();
    return c;
}

// Only the first sheet is described, along with the parts its cells need.
struct WorkbookInfo {
    QString sheetName;
    QString sheetPart;
    QString sharedStringsPart;
    QString stylesPart;
    bool date1904 = false;
};

WorkbookInfo readWorkbook(Zip& zip)
{
    WorkbookInfo info;
    QString workbook;
    // The package's relationships name the workbook part.
    if (zip.open(QStringLiteral("_rels/.rels"))) {
        XmlPart xml(zip, QStringLiteral("_rels/.rels"));
        for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next())
            if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")
                && xml.attribute(QLatin1StringView("Type")).endsWith(QLatin1String("/officeDocument")))
                workbook = resolvePart(QString(), xml.attribute(QLatin1StringView("Target")).toString());
    }
    // Used when the package has no relationships or names no officeDocument.
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    QString firstSheetId;
    if (!zip.open(workbook))
        fail(QStringLiteral("The file is a zip but not an .xlsx workbook: it has no workbook part."));
    {
        XmlPart xml(zip, workbook);
        for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next()) {
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = xml.attribute(QLatin1StringView("date1904"));
                info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet") && info.sheetName.isNull()) {
                info.sheetName = xml.attribute(QLatin1StringView("name")).toString();
                // r:id, whatever the prefix.
                for (const auto& a : xml.xml().attributes())
                    if (a.name() == QLatin1String("id"))
                        firstSheetId = a.value().toString();
            }
        }
    }
    if (info.sheetName.isNull())
        fail(QStringLiteral("The workbook has no sheet."));
    const auto rels = readRelationships(zip, workbook);
    // An id the relationships lack gives an empty part, which is replaced below.
    info.sheetPart = rels.value(firstSheetId);
    for (auto it = rels.begin(); it != rels.end(); ++it) {
        // The relationship types are found by the part names they point at
        // in every writer seen; the type URIs differ between transitional and
        // strict files.
        if (it.value().endsWith(QLatin1String("sharedStrings.xml"), Qt::CaseInsensitive))
            info.sharedStringsPart = it.value();
        else if (it.value().endsWith(QLatin1String("styles.xml"), Qt::CaseInsensitive))
            info.stylesPart = it.value();
    }
    if (info.sheetPart.isEmpty())
        info.sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    return info;
}

Sheet readWorksheet(Zip& zip, const WorkbookInfo& info, const QStringList& strings,
    const std::vector<NumberKind>& styles, const Limits& limits)
{
    if (!zip.open(info.sheetPart))
        fail(QStringLiteral("The workbook is damaged: its first sheet (%1) is missing.").arg(info.sheetPart));
    detail::SheetBuilder builder(limits);
    XmlPart xml(zip, info.sheetPart);
    // Stays 0 until the first row element, which lets a cell before any row be refused.
    int row = 0;
    int nextColumn = 0;
    for (auto t = xml.next(); t != QXmlStreamReader::EndDocument; t = xml.next()) {
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attribute(QLatin1StringView("r")).toInt(&ok);
            // A missing, unreadable or non-positive r continues from the row before. After row 5,
            // rows without r become 6, 7 and so on.
            row = ok && r > 0 ? r : row + 1;
            builder.beginRow(row);
            nextColumn = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        if (row == 0)
            fail(QStringLiteral("The workbook is damaged: a cell stands outside any row."));
        // Without its own r, a cell takes the column after the previous cell in the row, starting
        // at 0.
        int column = nextColumn;
        int cellRow = row;
        const auto ref = xml.attribute(QLatin1StringView("r"));
        if (!ref.isEmpty() && !parseReference(ref, column, cellRow))
            fail(QStringLiteral("The workbook is damaged: \"%1\" in row %2 is no cell reference.")
                     .arg(ref.left(20).toString())
                     .arg(row));
        if (cellRow != row)
            fail(QStringLiteral("The workbook is damaged: cell %1 stands in row %2.").arg(ref.toString()).arg(row));
        // Advanced even for a cell that turns out to have no value, so the columns after it stay
        // in place.
        nextColumn = column + 1;
        const QString type = xml.attribute(QLatin1StringView("t")).toString();
        // A missing s reads as 0, the first cellXfs entry.
        const int style = xml.attribute(QLatin1StringView("s")).toInt();
        // The value: <v> for most types, <is> for inline strings; a formula
        // (<f>) is read by the value it last had.
        QString value;
        bool hasValue = false;
        // elementText leaves the reader on the end tag of <v> or <is>, so depth is not raised for
        // them and their end is never seen here. Any other child, such as <f>, raises depth and
        // its end lowers it. The loop therefore ends on the cell's own end tag.
        for (int depth = 1; depth > 0;) {
            const auto u = xml.next();
            if (u == QXmlStreamReader::EndDocument)
                fail(QStringLiteral("The workbook part %1 ends inside a cell.").arg(info.sheetPart));
            if (u == QXmlStreamReader::EndElement) {
                --depth;
            } else if (u == QXmlStreamReader::StartElement) {
                if (depth == 1 && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("is"))) {
                    value = xml.elementText();
                    hasValue = true;
                } else {
                    ++depth;
                }
            }
        }
        // A cell with only a style or a formula and no value adds nothing.
        if (!hasValue)
            continue;
        Cell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                fail(QStringLiteral("The workbook is damaged: cell %1%2 refers to text %3, which does not exist.")
                         .arg(columnLetters(column))
                         .arg(row)
                         .arg(value.left(20)));
            cell = Cell::fromText(strings[index]);
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
            cell = Cell::fromText(unescapeOoxml(value));
        } else if (type == QLatin1String("b")) {
            cell.kind = Cell::Kind::Bool;
            // The number is 1 for "1" or "true" and 0 for anything else.
            cell.number = value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true");
        } else if (type == QLatin1String("e")) {
            cell.kind = Cell::Kind::Error;
            cell.string = value.trimmed();
        } else if (type == QLatin1String("d")) {
            // An ISO date and time as text.
            const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            if (dt.isValid()) {
                // Exactly midnight becomes a plain date. An ISO text that does not parse is kept
                // as text.
                cell.kind = dt.time() == QTime(0, 0) ? Cell::Kind::Date : Cell::Kind::DateTime;
                cell.date = dt.date();
                if (cell.kind == Cell::Kind::DateTime)
                    cell.time = dt.time();
            } else {
                cell = Cell::fromText(value.trimmed());
            }
        } else {
            bool ok = false;
            const double n = value.trimmed().toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("The workbook is damaged: cell %1%2 holds \"%3\" where a number belongs.")
                         .arg(columnLetters(column))
                         .arg(row)
                         .arg(value.left(20)));
            const NumberKind kind
                = style >= 0 && static_cast<size_t>(style) < styles.size() ? styles[style] : NumberKind::Plain;
            cell = kind == NumberKind::Plain ? Cell::fromNumber(n) : dateCell(n, kind, info.date1904);
        }
        builder.setCell(column, std::move(cell));
    }
    return builder.finish(info.sheetName);
}

} // namespace

ReadResult readXlsx(const QByteArray& data, const Limits& limits)
{
    return detail::guardedRead([&] {
        // The compressed size is checked before the zip directory is touched.
        if (data.size() > limits.maxFileBytes)
            fail(QStringLiteral("The workbook is larger than %1 MB; the import reads smaller files only.")
                     .arg(limits.maxFileBytes >> 20));
        Zip zip(data, limits);
        // The workbook comes first because it names the other parts. Styles and shared strings are
        // read whole before the sheet, whose cells refer to them by index. The sheet itself is
        // read last, as it unpacks.
        const WorkbookInfo info = readWorkbook(zip);
        const auto styles = readStyles(zip, info.stylesPart);
        const QStringList strings = readSharedStrings(zip, info.sharedStringsPart, limits);
        return readWorksheet(zip, info, strings, styles, limits);
    });
}

} // namespace horalog::sheetreader
