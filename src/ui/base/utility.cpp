/*
 * Small helpers with no shared state: they turn year-month-day text into a date or date-time, find
 * a program file beside the application or on PATH, create folders, set focus under guard,
 * restrict an edit to digits, fill a keyed combo from a statement, and list serial devices. Only
 * DateTimeFromParts relies on another helper: it parses through StrToDateYMD.
 */
#include "ui/base/utility.h"

#include "data/connection.h"
#include "data/upgrade.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWidget>

namespace horalog::ui {

QDate StrToDateYMD(const QString& text)
{
    const QString t = text.trimmed();
    // Any dash makes the dash the separator; otherwise the slash is. A text that mixes both then
    // fails the three-part check below.
    const QChar sep = t.contains(QLatin1Char('-')) ? QLatin1Char('-') : QLatin1Char('/');
    const QStringList parts = t.split(sep);
    if (parts.size() != 3)
        return {};
    bool oy = false, om = false, od = false;
    const int y = parts.at(0).trimmed().toInt(&oy);
    const int m = parts.at(1).trimmed().toInt(&om);
    const int d = parts.at(2).trimmed().toInt(&od);
    if (!oy || !om || !od)
        return {};
    // Numbers that parse but name no real day, such as month 13, give an invalid QDate rather than
    // failing here.
    return QDate(y, m, d);
}

QDateTime DateTimeFromParts(const QString& dateText, int hour, int minute, int second)
{
    const QDate d = StrToDateYMD(dateText);
    const QTime t(hour, minute, second);
    // An invalid date or an impossible time, such as hour 24, gives a null QDateTime.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

QString FileVersionText()
{
    return QString::fromLatin1(data::programVersion());
}

bool EnsureFolder(const QString& path)
{
    return QDir().mkpath(path);
}

QString FindProgramFile(const QString& appFolder, const QString& fileName)
{
    // Only a plain file name is looked up; a path would leave the folders.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return {};
    const QFileInfo local(QDir(appFolder).filePath(fileName));
    if (local.isFile())
        return local.absoluteFilePath();
    // PATH entries are split on ':', the Unix separator, and searched in order after the
    // application folder; the first regular file found wins.
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo f(QDir(dir).filePath(fileName));
        if (f.isFile())
            return f.absoluteFilePath();
    }
    return {};
}

void SafeFocus(QWidget* w)
{
    if (w && w->focusPolicy() != Qt::NoFocus && w->isVisible() && w->isEnabled())
        w->setFocus();
}

void DigitsOnlyKey(QLineEdit* edit)
{
    // The pattern also matches empty text, so the edit can still be cleared.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void FillKeyedCombo(QComboBox* combo, data::Statement& rows, const char* keyField, const char* nameField)
{
    combo->clear();
    // A leading empty entry with an empty key lets the combo stand for "none".
    combo->addItem(QString(), QString());
    const int key = rows.requireColumn(keyField);
    const int name = rows.requireColumn(nameField);
    while (rows.next())
        combo->addItem(
            QString::fromStdString(rows.text(name)).trimmed(), QString::fromStdString(rows.text(key)).trimmed());
}

QStringList ListSerialPorts()
{
    QStringList ports;
    const QDir dev(QStringLiteral("/dev"));
    // QDir::System is what lists device nodes, which are not regular files. The three patterns are
    // searched in turn and the combined list is then sorted as text.
    for (const QString& pattern : {QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")})
        for (const QString& n : dev.entryList({pattern}, QDir::System | QDir::Files))
            ports << dev.filePath(n);
    ports.sort();
    return ports;
}

} // namespace horalog::ui
