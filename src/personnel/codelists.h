#pragma once
// The five code lists of table `Table` (job, education, post, nationality,
// native place) as the code-list window edits them: a list's rows are held
// and changed in memory and written together.

#include "data/connection.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace horalog::personnel {

// "JOB", "EDUC", "POS", "NATIVE", "PLACE": the order of the window's pages.
QStringList codeListNames();

struct CodeRow {
    QString key; // "01".."99"
    QString data; // the text an employee row stores
};

// One list with its changes held until save().
class CodeList {
public:
    CodeList(data::Connection& db, QString name);

    const QString& name() const { return m_name; }
    void load(); // throws data::DbError
    const QVector<CodeRow>& rows() const { return m_rows; }
    bool modified() const { return m_modified; }

    // The key a new row gets: one above the highest key that is a decimal
    // number ("01", "02", "07" give "08"); "01" for an empty list; empty
    // when "99" is taken (a key has two digits).
    QString nextKey() const;

    // Checks a name for the row at `row` (-1 for a new row): it must not be
    // empty and must not equal, letter case ignored, the name of another row
    // of the list; the row's own name does not count. Empty when fine, else
    // the operator's message.
    QString checkName(const QString& data, int row) const;

    // Adds a row with the next key; answers its index, or the message why not.
    int add(const QString& data, QString* message);
    bool setData(int row, const QString& data, QString* message);
    void remove(int row);

    // Writes the held rows in one transaction; throws data::DbError.
    void save();

private:
    data::Connection& m_db;
    QString m_name;
    QVector<CodeRow> m_rows;
    bool m_modified = false;
};

} // namespace horalog::personnel
