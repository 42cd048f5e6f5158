/*
 * Seeds one January 2024 test month into an open database and reads PDFs back through the
 * pdftotext and pdfinfo tools. seedMonth writes two departments and the employees. It then writes
 * DAYREP and MULTIM rows through two bulk writers, one after the other, and adds two ONEDAY card
 * rows. Everything happens in a single transaction that commits only after every row is written.
 * pdfPages and pdfPageCount each run one external tool. They return an empty list or -1 when the
 * tool fails or runs longer than a minute.
 */
#include "reportfixture.h"

#include "data/connection.h"

#include <cstdio>

namespace horalog::reports::test {

using engine::Date;

void seedMonth(data::Connection& db, int employees)
{
    // Every statement below runs in this transaction and becomes visible only at tx.commit().
    data::Transaction tx(db);
    db.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部')");
    auto emp = db.prepare("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPRES) VALUES "
                          "(?,?,?,?,?,'001','001','67')");
    // With employees = 3 the ids are E0001..E0003 and the cards 00000001..00000003. Odd i go to
    // department 01 and even i to 0101, so E0002 is the one employee of 0101.
    for (int i = 1; i <= employees; ++i) {
        char id[16], card[16];
        std::snprintf(id, sizeof id, "E%04d", i);
        std::snprintf(card, sizeof card, "%08d", i);
        emp->bindAll({data::text(id), data::text(card), data::text(std::string("员工") + id),
            data::text(i % 2 ? "01" : "0101"), Date::fromYmd(2020, 1, 1)});
        emp->execute();
    }
    // Only employee 1 is late, and only on ISO Mondays (isoWeekday 1). In January 2024 those are
    // the 1st, 8th, 15th, 22nd and 29th.
    auto late = [](int i, Date d) { return i == 1 && d.isoWeekday() == 1; };
    // One bulk writer at a time: PostgreSQL copies one table at a time.
    {
        // Cells are set by position, so indices 0..10 below must follow the order of this column
        // list.
        auto day = db.bulkWriter("DAYREP",
            {"DAYEMP", "DAYDAT", "DAYMON", "DAYCLA", "DAYIN1", "DAYOU1", "DAYWOR", "DAYLAT", "DAYLTI", "DAYABS",
                "DAYYCQ"});
        for (int i = 1; i <= employees; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "E%04d", i);
            // One row per January day. With 3 employees that makes the 93 daily rows the CLI test
            // expects.
            for (unsigned d = 1; d <= 31; ++d) {
                const Date date = Date::fromYmd(2024, 1, d);
                day->setText(0, id);
                day->setDate(1, date);
                day->setText(2, "202401");
                day->setText(3, "001");
                day->setText(4, late(i, date) ? "08:05" : "08:00");
                day->setText(5, "17:00");
                // DAYWOR 8 every day gives each employee 31 × 8 = 248 hours for the month.
                day->setDouble(6, 8);
                day->setDouble(7, late(i, date) ? 5 : 0);
                day->setDouble(8, late(i, date) ? 1 : 0);
                day->setDouble(9, 0);
                day->setDouble(10, 8);
                day->endRow();
            }
        }
        // finish() closes this copy before the MULTIM writer opens.
        day->finish();
    }
    {
        auto mul = db.bulkWriter("MULTIM", {"MULEMP", "MULDAT", "MULT01", "MULT02"});
        for (int i = 1; i <= employees; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "E%04d", i);
            for (unsigned d = 1; d <= 31; ++d) {
                const Date date = Date::fromYmd(2024, 1, d);
                mul->setText(0, id);
                mul->setDate(1, date);
                mul->setText(2, late(i, date) ? "08:05" : "08:00");
                mul->setText(3, "17:00");
                mul->endRow();
            }
        }
        mul->finish();
    }
    // A card cell holds one day's punches separated by CRLF: two on D01 and four on D02 for E0001.
    db.execute("INSERT INTO ONEDAY (ONEEMP,D01,D02) VALUES ('E0001',?,?)",
        {data::text("08:01(3)\r\n17:02(3)"), data::text("08:00(*)\r\n12:00(*)\r\n13:00(*)\r\n17:00(*)")});
    db.execute("INSERT INTO ONEDAY (ONEEMP,D01) VALUES ('E0002','08:10')");
    tx.commit();
}

QStringList pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A failed run or one that outlasts the 60-second wait returns an empty list, never partial
    // text.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // Some CJK fonts map shared glyphs to the Kangxi radicals (⽣ for 生);
    // compatibility normalisation gives back the characters that were printed.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so the split leaves one empty trailing piece.
    // Dropping it makes the list size equal the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

int pdfPageCount(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // Finds the "Pages:" line and parses what follows the six-character prefix. toInt gives 0 if
    // the text is not a number.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

} // namespace horalog::reports::test
