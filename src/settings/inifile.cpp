/*
 * Reads and writes INI files and keeps every line it does not change exactly as read: comments,
 * blank lines, key order and key spelling. A file is parsed into an IniDocument of sections and
 * lines. Each write becomes a Change that is applied at once to the in-memory copy, so reads see
 * it, and is kept pending. flush re-reads the file under a process-wide lock, replays the pending
 * changes on that fresh copy and replaces the file through QSaveFile, so edits made on disk since
 * loading survive. Names of sections and keys compare without regard to case, and a key given
 * twice reads as its first value.
 */
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringDecoder>

namespace horalog::settings {

namespace {

// Every IniFile of the process writes under this lock, so that the
// read-modify-replace of one object cannot lose another's change.
QMutex& writeLock()
{
    static QMutex lock;
    return lock;
}

// Keys and values come from the trimmed line; raw keeps the line as read so that an unchanged line
// is written back byte for byte.
struct Line {
    // A line that is not a key/value pair (blank, comment, garbage) has an
    // empty key and is written back exactly as it was read.
    QString key;
    QString value;
    QString raw;
    bool isEntry() const { return !key.isEmpty(); }
};

struct Section {
    QString name; // empty for the lines before the first section
    QString header; // the header line as read, empty when created here
    QList<Line> lines;
};

// Section and key names match regardless of case: "login" finds [Login].
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Trims, then strips one pair of surrounding double quotes. A lone "\"" stays as it is because the
// size must be at least 2.
QString decodeValue(const QString& text)
{
    QString value = text.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString encodeValue(const QString& value)
{
    // Surrounding blanks would be trimmed away on reading, and surrounding
    // quotes stripped: quote such values so they read back unchanged.
    const bool needsQuotes = !value.isEmpty()
        && (value.front().isSpace() || value.back().isSpace()
            || (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')));
    // " x" is stored as "\" x\"", and decodeValue gives back " x".
    return needsQuotes ? u'"' + value + u'"' : value;
}

// Each value occupies one line, so writeString refuses any text with a line break.
bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

struct IniDocument {
    QList<Section> sections; // sections[0] holds the lines before the first header

    IniDocument() { sections.append(Section{}); }

    // Sections may repeat; each header starts a new Section, and lines go to the last one opened,
    // which is sections[0] before any header.
    static IniDocument parse(const QString& text)
    {
        IniDocument doc;
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString rawLine = lines[i];
            if (rawLine.endsWith(u'\r'))
                rawLine.chop(1);
            // split() gives one empty piece after a final line break.
            if (i == lines.size() - 1 && rawLine.isEmpty())
                break;
            const QString trimmed = rawLine.trimmed();
            // A "[" line with no "]" or an empty name is not a header and stays an ordinary line
            // of the current section.
            if (trimmed.startsWith(u'[')) {
                const qsizetype close = trimmed.indexOf(u']');
                const QString name = close > 0 ? trimmed.mid(1, close - 1).trimmed() : QString();
                if (!name.isEmpty()) {
                    doc.sections.append(Section{name, rawLine, {}});
                    continue;
                }
            }
            Line line;
            line.raw = rawLine;
            // Lines starting with ";" or "#" are comments. A line with no "=" or with "=" first is
            // not an entry. Only the first "=" splits, so values may contain "=".
            if (!trimmed.isEmpty() && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
                const qsizetype eq = trimmed.indexOf(u'=');
                if (eq > 0) {
                    line.key = trimmed.left(eq).trimmed();
                    line.value = decodeValue(trimmed.mid(eq + 1));
                }
            }
            doc.sections.last().lines.append(line);
        }
        return doc;
    }

    // Headers come out as read, or as "[name]" when created here. Lines always end in "\n" and the
    // text is UTF-8, so CRLF endings, a byte-order mark or a legacy encoding are not kept.
    QByteArray serialise() const
    {
        QString out;
        for (const Section& section : sections) {
            if (!section.name.isEmpty())
                out += (section.header.isEmpty() ? u'[' + section.name + u']' : section.header) + u'\n';
            for (const Line& line : section.lines)
                out += line.raw + u'\n';
        }
        return out.toUtf8();
    }

    // Searches every section of that name in file order and returns the first matching key.
    const Line* find(const QString& section, const QString& key) const
    {
        for (qsizetype s = 1; s < sections.size(); ++s) {
            if (!sameName(sections[s].name, section))
                continue;
            for (const Line& line : sections[s].lines)
                if (line.isEntry() && sameName(line.key, key))
                    return &line;
        }
        return nullptr;
    }

    // Changes the first matching key in any same-named section. An equal value leaves the raw line
    // untouched, keeping its quoting and spacing. A new key goes into the first such section, and
    // a missing section is appended at the end of the file.
    void set(const QString& section, const QString& key, const QString& value)
    {
        Line entry{key, value, key + u'=' + encodeValue(value)};
        qsizetype firstMatch = -1;
        for (qsizetype s = 1; s < sections.size(); ++s) {
            if (!sameName(sections[s].name, section))
                continue;
            if (firstMatch < 0)
                firstMatch = s;
            for (Line& line : sections[s].lines) {
                if (line.isEntry() && sameName(line.key, key)) {
                    if (line.value != value) {
                        entry.key = line.key; // keep the file's spelling
                        entry.raw = line.key + u'=' + encodeValue(value);
                        line = entry;
                    }
                    return;
                }
            }
        }
        if (firstMatch < 0) {
            sections.append(Section{section, {}, {}});
            firstMatch = sections.size() - 1;
        }
        // New keys go after the section's last key, before trailing blank
        // lines and comments that belong to the next section.
        QList<Line>& lines = sections[firstMatch].lines;
        qsizetype at = lines.size();
        // For lines [a=1, b=2, blank, ";x"], at stops at 2 and the key goes after b=2. A section
        // with no entries leaves at at 0, which is then moved to the end.
        while (at > 0 && !lines[at - 1].isEntry())
            --at;
        if (at == 0)
            at = lines.size();
        lines.insert(at, entry);
    }

    // Removes the key from every same-named section, all copies included.
    void eraseKey(const QString& section, const QString& key)
    {
        for (qsizetype s = 1; s < sections.size(); ++s) {
            if (!sameName(sections[s].name, section))
                continue;
            sections[s].lines.removeIf([&](const Line& line) { return line.isEntry() && sameName(line.key, key); });
        }
    }

    void eraseSection(const QString& section)
    {
        // Goes backwards so that removeAt does not shift indices still to be visited.
        for (qsizetype s = sections.size() - 1; s >= 1; --s)
            if (sameName(sections[s].name, section))
                sections.removeAt(s);
    }
};

// A recorded edit that can be replayed on any document: once on the in-memory copy, then again on
// the file's current content at flush or reload.
struct Change {
    enum Kind { Set, EraseKey, EraseSection } kind;
    QString section;
    QString key;
    QString value;

    void applyTo(IniDocument& doc) const
    {
        switch (kind) {
        case Set:
            doc.set(section, key, value);
            break;
        case EraseKey:
            doc.eraseKey(section, key);
            break;
        case EraseSection:
            doc.eraseSection(section);
            break;
        }
    }
};

// A missing or unreadable file gives empty bytes, which parse as an empty document, so reading
// never fails.
QByteArray readBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

struct IniFile::Private {
    IniDocument doc;
    QList<Change> pending;
    QString lastError;
};

QString IniFile::decode(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // A UTF-8 byte-order mark is dropped before decoding.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder whole(QStringDecoder::Utf8);
    QString text = whole(data);
    if (!whole.hasError())
        return text;
    // Installations that predate UTF-8 files wrote the Chinese ANSI code
    // page. Decided line by line, so that one stray byte in a UTF-8 file
    // cannot turn all its Chinese texts into the wrong characters.
    QStringDecoder legacyProbe("GB18030");
    QString result;
    result.reserve(data.size());
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += u'\n';
        // Each line gets a fresh decoder so that an error does not carry into the next line.
        // GB18030 is used only when that codec exists in this Qt build and decodes the line
        // without error; otherwise the UTF-8 result, replacement characters included, is kept.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString line = utf8(lines[i]);
        if (utf8.hasError() && legacyProbe.isValid()) {
            QStringDecoder gb("GB18030");
            QString legacy = gb(lines[i]);
            if (!gb.hasError())
                line = legacy;
        }
        result += line;
    }
    return result;
}

IniFile::IniFile(const QString& fileName)
    : m_fileName(fileName)
    , d(std::make_unique<Private>())
{
    // Reads the file at once; a missing file gives an empty document.
    reload();
}

IniFile::~IniFile() = default;

void IniFile::reload()
{
    // Pending changes are replayed so that a reload does not drop writes that have not been
    // flushed.
    d->doc = IniDocument::parse(decode(readBytes(m_fileName)));
    for (const Change& change : d->pending)
        change.applyTo(d->doc);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Line* line = d->doc.find(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const
{
    // Decimal first, then the "$" and "0x" hexadecimal forms: "$1F" and "0x1f" both give 31, while
    // "12abc" and an absent key give the default.
    const QString text = readString(section, key).trimmed();
    bool ok = false;
    int value = text.toInt(&ok, 10);
    if (ok)
        return value;
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString text = readString(section, key).trimmed();
    bool ok = false;
    // Any integer reads as false for 0 and true otherwise, so "2" is true. "true", "yes", "false"
    // and "no" match in any case; anything else gives the default.
    const int number = text.toInt(&ok, 10);
    if (ok)
        return number != 0;
    if (sameName(text, QStringLiteral("true")) || sameName(text, QStringLiteral("yes")))
        return true;
    if (sameName(text, QStringLiteral("false")) || sameName(text, QStringLiteral("no")))
        return false;
    return defaultValue;
}

bool IniFile::sectionExists(const QString& section) const
{
    // Starts at 1 because sections[0] holds the nameless lines before the first header.
    for (qsizetype s = 1; s < d->doc.sections.size(); ++s)
        if (sameName(d->doc.sections[s].name, section))
            return true;
    return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return d->doc.find(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (qsizetype s = 1; s < d->doc.sections.size(); ++s) {
        const QString& name = d->doc.sections[s].name;
        // A section repeated in the file is listed once, under the spelling met first.
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    for (const auto& [key, value] : readSection(section))
        names.append(key);
    return names;
}

QList<std::pair<QString, QString>> IniFile::readSection(const QString& section) const
{
    QList<std::pair<QString, QString>> values;
    QStringList seen;
    // Entries of every same-named section are merged in file order.
    for (qsizetype s = 1; s < d->doc.sections.size(); ++s) {
        if (!sameName(d->doc.sections[s].name, section))
            continue;
        for (const Line& line : d->doc.sections[s].lines) {
            // A key given twice reads as its first value, as readString does.
            if (!line.isEntry() || seen.contains(line.key, Qt::CaseInsensitive))
                continue;
            seen.append(line.key);
            values.append({line.key, line.value});
        }
    }
    return values;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // Names are trimmed, and anything that would not read back as the same entry is refused. A key
    // holding "=" would split early, a key starting "[", ";" or "#" would read as a header or
    // comment, and a line break would split the line.
    if (sectionName.isEmpty() || sectionName.contains(u']') || hasLineBreak(sectionName) || keyName.isEmpty()
        || keyName.contains(u'=') || hasLineBreak(keyName) || keyName.startsWith(u'[') || keyName.startsWith(u';')
        || keyName.startsWith(u'#') || hasLineBreak(value)) {
        d->lastError = QStringLiteral("cannot store [%1] %2 in an INI file").arg(section, key);
        return false;
    }
    // Applied to the in-memory copy at once so reads see it before flush. With m_autoFlush set it
    // is written now; otherwise it waits for flush().
    Change change{Change::Set, sectionName, keyName, value};
    change.applyTo(d->doc);
    d->pending.append(change);
    return m_autoFlush ? flush() : true;
}

bool IniFile::writeInt(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    // Stored as "1" or "0", which readBool reads back.
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString& section)
{
    // Names are not checked here. Erasing something absent changes nothing, but the change still
    // stays pending until a flush.
    Change change{Change::EraseSection, section.trimmed(), {}, {}};
    change.applyTo(d->doc);
    d->pending.append(change);
    return m_autoFlush ? flush() : true;
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    Change change{Change::EraseKey, section.trimmed(), key.trimmed(), {}};
    change.applyTo(d->doc);
    d->pending.append(change);
    return m_autoFlush ? flush() : true;
}

bool IniFile::hasPendingChanges() const
{
    return !d->pending.isEmpty();
}

QString IniFile::lastError() const
{
    return d->lastError;
}

bool IniFile::flush()
{
    // With nothing pending the file is not touched.
    if (d->pending.isEmpty())
        return true;
    // The lock is held across read, merge and write, so two IniFile objects in this process cannot
    // both start from the same old file and lose one another's change.
    QMutexLocker locker(&writeLock());
    const QByteArray onDisk = readBytes(m_fileName);
    IniDocument merged = IniDocument::parse(decode(onDisk));
    for (const Change& change : d->pending)
        change.applyTo(merged);
    const QByteArray bytes = merged.serialise();
    // When the merged bytes equal the file, nothing is written. The folder is created first for a
    // file that does not exist yet.
    if (bytes != onDisk) {
        QDir().mkpath(QFileInfo(m_fileName).absolutePath());
        QSaveFile file(m_fileName);
        // On failure the pending changes stay, so a later flush retries; an uncommitted QSaveFile
        // leaves the old file in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            d->lastError = QStringLiteral("cannot write %1: %2").arg(m_fileName, file.errorString());
            return false;
        }
    }
    // The merged document replaces the in-memory copy, so reads now also see changes that others
    // made on disk.
    d->doc = std::move(merged);
    d->pending.clear();
    d->lastError.clear();
    return true;
}

} // namespace horalog::settings
