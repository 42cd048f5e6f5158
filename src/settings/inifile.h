#pragma once
// Plain INI files of the home folder (config.ini, sys.ini, BasicMessage.ini,
// Login.ini, Grid.ini, language files).
//
// Section names and keys are compared without regard to letter case; the
// spelling found in the file is kept. Files are read and written as UTF-8 (a
// file from an older installation in the Chinese ANSI code page is read too
// and written back as UTF-8). Reading never fails: a missing, unreadable or
// garbled file reads as empty, so every read returns its default. Lines that
// are not understood (comments, garbage) are kept as they are.
//
// Writing re-reads the file, applies this object's changes to what is on disk
// and replaces the file atomically (temporary file + rename), all under one
// process-wide lock: another IniFile's changes to other keys are kept, and a
// crash never leaves half a file. By default every write goes to disk at once;
// setAutoFlush(false) collects changes until flush(). A write reports failure
// by returning false (lastError() says why); the in-memory value is kept.
//
// An IniFile object belongs to one thread at a time; make one per use.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace horalog::settings {

class IniFile {
public:
    explicit IniFile(const QString& fileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& fileName() const { return m_fileName; }
    // Reads the file again; changes not yet flushed are applied on top.
    void reload();

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Decimal (or 0x/$ hexadecimal) integer; anything else gives the default.
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"0" as written by writeBool; any other integer is true when not 0;
    // "true"/"false"/"yes"/"no" are understood; anything else gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Section names in file order (first spelling of each), without the
    // lines before the first section.
    QStringList sections() const;
    // Keys of a section in file order; a section given twice is merged.
    QStringList keys(const QString& section) const;
    // Key/value pairs of a section in file order.
    QList<std::pair<QString, QString>> readSection(const QString& section) const;

    // Empty section names, keys with "=" and texts with line breaks cannot be
    // stored in an INI file: such writes are refused (false), nothing changes.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInt(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool eraseSection(const QString& section);
    bool deleteKey(const QString& section, const QString& key);

    void setAutoFlush(bool on) { m_autoFlush = on; }
    bool autoFlush() const { return m_autoFlush; }
    // Writes the pending changes; true when there was nothing to write.
    bool flush();
    bool hasPendingChanges() const;
    QString lastError() const;

    // Decodes the bytes of an INI file (UTF-8, with or without BOM; the
    // Chinese ANSI code page as a fallback).
    static QString decode(const QByteArray& bytes);

private:
    struct Private;
    QString m_fileName;
    bool m_autoFlush = true;
    std::unique_ptr<Private> d;
};

} // namespace horalog::settings
