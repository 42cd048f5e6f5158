// Text tables: UTF-8, or GB18030 as Chinese spreadsheet programs save them.
#include "sheetreader/sheetbuilder.h"

#include <QStringDecoder>

namespace horalog::sheetreader {

using detail::fail;

namespace {

// Strips a UTF-8 byte-order mark and decodes as UTF-8. Only when that reports an error is the same
// data decoded as GB18030. A failure there throws through fail() to guardedRead.
QString decode(const QByteArray& data)
{
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // The GB18030 converter is looked up by name and may be absent from the system's converters,
    // hence the isValid check.
    QStringDecoder gb(QStringLiteral("GB18030").toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!gb.isValid())
        fail(QStringLiteral("The text file is not UTF-8, and GB18030 cannot be decoded on this system."));
    text = gb.decode(bytes);
    if (gb.hasError())
        fail(QStringLiteral("The text file is neither UTF-8 nor GB18030 text."));
    return text;
}

// The separator with most occurrences in the first record, outside quotes.
QChar separatorOf(const QString& text)
{
    // Counting stops at the first line break outside quotes. Ties keep the comma: "a;b;c,d" has 2
    // semicolons against 1 comma, so ';' wins, but one tab and one comma give ','.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (QChar ch : text) {
        if (ch == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == u'\n' || ch == u'\r')
            break;
        else if (ch == u',')
            ++comma;
        else if (ch == u';')
            ++semicolon;
        else if (ch == u'\t')
            ++tab;
    }
    if (tab > comma && tab >= semicolon)
        return u'\t';
    if (semicolon > comma)
        return u';';
    return u',';
}

} // namespace

ReadResult readCsv(const QByteArray& data, const Limits& limits)
{
    return detail::guardedRead([&] {
        if (data.size() > limits.maxFileBytes)
            fail(QStringLiteral("The text file is larger than %1 MB; the import reads smaller files only.")
                     .arg(limits.maxFileBytes >> 20));
        const QString text = decode(data);
        const QChar sep = separatorOf(text);
        detail::SheetBuilder builder(limits);
        // record counts records, not lines: a break inside quotes does not advance it. So the
        // error below names the record where the quoted field began.
        int record = 1;
        int column = 0;
        QString field;
        bool quoted = false; // inside a quoted field
        bool wasQuoted = false; // the field began with a quote
        builder.beginRow(record);
        auto endField = [&] {
            // Only an unquoted field is trimmed; a quoted one keeps its blanks.
            builder.setCell(column, Cell::fromText(wasQuoted ? field : field.trimmed()));
            field.clear();
            wasQuoted = false;
            ++column;
        };
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar ch = text[i];
            if (quoted) {
                if (ch == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += ch;
                }
            } else if (ch == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
                field.clear();
                quoted = true;
                wasQuoted = true;
            } else if (ch == sep) {
                endField();
            } else if (ch == u'\r' || ch == u'\n') {
                // CR LF counts as one break. An empty line yields a blank cell and an empty row,
                // both dropped by the builder.
                if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                endField();
                column = 0;
                builder.beginRow(++record);
            } else {
                field += ch;
            }
        }
        if (quoted)
            fail(QStringLiteral("The text file ends inside a quoted field that begins in row %1.").arg(record));
        // Keeps the last field when the text lacks a final line break. With one, the last row is
        // empty and finish discards it.
        if (!field.isEmpty() || column > 0)
            endField();
        return builder.finish(QString());
    });
}

} // namespace horalog::sheetreader
