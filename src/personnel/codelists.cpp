/*
 * Holds one code list's rows in memory: load replaces them with the stored rows, add, setData and
 * remove change only this copy and set the modified flag, and save hands the whole list to the
 * database layer to replace the stored one. New keys come from nextKey, and checkName guards add
 * and setData against empty or duplicate names.
 */
#include "personnel/codelists.h"

#include "data/employeetables.h"
#include "texts/language.h"

namespace horalog::personnel {

QStringList codeListNames()
{
    return {QStringLiteral("JOB"), QStringLiteral("EDUC"), QStringLiteral("POS"), QStringLiteral("NATIVE"),
        QStringLiteral("PLACE")};
}

CodeList::CodeList(data::Connection& db, QString name)
    : m_db(db)
    , m_name(std::move(name))
{
}

void CodeList::load()
{
    m_rows.clear();
    for (const auto& r : data::codeListRows(m_db, m_name.toStdString()))
        m_rows.push_back({QString::fromStdString(r.key), QString::fromStdString(r.data)});
    // A fresh load counts as unmodified, whatever was changed before.
    m_modified = false;
}

QString CodeList::nextKey() const
{
    int highest = 0;
    for (const CodeRow& r : m_rows) {
        bool ok = false;
        // Keys are trimmed, and keys that are not numbers are skipped: "01", "07", "AB" give
        // highest 7, so "08".
        const int n = r.key.trimmed().toInt(&ok);
        if (ok && n > highest)
            highest = n;
    }
    // Also empty when some key is above 99, such as "150".
    if (highest >= 99)
        return {};
    return QStringLiteral("%1").arg(highest + 1, 2, 10, QLatin1Char('0'));
}

QString CodeList::checkName(const QString& data, int row) const
{
    const QString name = data.trimmed();
    if (name.isEmpty())
        return texts::joinTexts(texts::gloRs(QStringLiteral("InputAwoke")), texts::gloRs(QStringLiteral("CodeName")));
    for (int i = 0; i < m_rows.size(); ++i)
        if (i != row && m_rows.at(i).data.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return texts::joinTexts(texts::gloRs(QStringLiteral("CodeName")), texts::gloRs(QStringLiteral("Exist")));
    return {};
}

int CodeList::add(const QString& data, QString* message)
{
    // The name is checked first, so its message takes precedence over the full-list message.
    QString why = checkName(data, -1);
    const QString key = nextKey();
    if (why.isEmpty() && key.isEmpty())
        why = texts::gloRs(QStringLiteral("CodeListFull"));
    if (!why.isEmpty()) {
        if (message)
            *message = why;
        return -1;
    }
    // The trimmed name is stored; the new row is always the last one.
    m_rows.push_back({key, data.trimmed()});
    m_modified = true;
    return static_cast<int>(m_rows.size()) - 1;
}

bool CodeList::setData(int row, const QString& data, QString* message)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const QString why = checkName(data, row);
    if (!why.isEmpty()) {
        if (message)
            *message = why;
        return false;
    }
    // Only a real change marks the list: setting " X " on a row holding "X" changes nothing.
    if (m_rows[row].data != data.trimmed()) {
        m_rows[row].data = data.trimmed();
        m_modified = true;
    }
    return true;
}

void CodeList::remove(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Removing the highest key frees it again: with "01" and "08", removing "08" makes the next
    // key "02".
    m_rows.removeAt(row);
    m_modified = true;
}

void CodeList::save()
{
    std::vector<data::CodeListRow> rows;
    for (const CodeRow& r : m_rows)
        rows.push_back({r.key.toStdString(), r.data.toStdString()});
    data::replaceCodeListRows(m_db, m_name.toStdString(), rows);
    // Cleared only once replaceCodeListRows returns; when it throws, the list stays modified.
    m_modified = false;
}

} // namespace horalog::personnel
