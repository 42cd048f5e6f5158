// The month punch card window and the monthly charts, offscreen on SQLite and
// PostgreSQL: the card built, shown and exported (read back by openpyxl), a
// refused range, the rights the two buttons are bound to, the day-card
// conversion; the department figures of the charts against seeded days, an
// employee's strip, and the charts saved as PNG and PDF (pdftotext) and
// printed.
#include "uitestdb.h"

#include "xlsxreader.h"

#include "access/rights.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/reports/daycardwindow.h"
#include "ui/reports/monthcharts.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <map>

using namespace horalog;
using namespace horalog::ui;

namespace {

// The January period handed to openSession; its code "202401" is the same month that day() writes
// into DAYMON, so seeded rows fall inside the session's month.
const data::Period kJanuary{"202401", data::Date::fromYmd(2024, 1, 1), data::Date::fromYmd(2024, 1, 31)};

data::Date jan(unsigned d)
{
    return data::Date::fromYmd(2024, 1, d);
}

// Counts the rows of table, with an optional raw SQL condition; the table name is quoted through
// the dialect, while where is pasted into the statement as it stands, e.g. "MULEMP='E1'".
int64_t count(data::Connection& db, const std::string& table, const std::string& where = {})
{
    auto st = db.query("SELECT COUNT(*) FROM " + db.dialect().ident(table) + (where.empty() ? "" : " WHERE " + where));
    st->next();
    return st->toInt(0);
}

// A rights string with group 18 (raw data and the month card) set to `group`.
QString rightsWithGroup18(const QString& group)
{
    // Each rights group is ten characters wide, so group 18 starts at offset (18 - 1) * 10 = 170;
    // only that group changes and every other group keeps what allRights gives.
    QString r = access::allRights();
    r.replace(170, 10, group);
    return r;
}

QString pdfText(const QString& file)
{
    // pdftotext writes to stdout when the output name is "-"; a run that does not finish within 60
    // seconds yields an empty string, so the contains checks that follow fail and print the text.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    // NFKC folds compatibility forms of characters into their plain forms, so the extracted text
    // compares equal to the literals the tests look for.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// Each slot gets a fresh database from open(); init installs the message and file hooks, and
// cleanup removes every hook a slot may set before dropping the session and then the database.
class MonthCardChartsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    // Declared after m_t, so it is destroyed first; the batch connection opener set in open holds
    // a raw pointer into m_t and must not outlive it.
    std::unique_ptr<TFactoryEx> m_factory;
    // Texts of the messages the interceptor caught, in the order they came; cleared by init before
    // each slot.
    QStringList m_messages;

    data::Connection& db() { return m_t->db(); }

    bool open(const QString& backend, const QString& rights = access::allRights())
    {
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("monthcard"));
        if (!m_t)
            return false;
        data::Connection& c = m_t->db();
        const std::string rule = c.dialect().ident("RULE");
        // Rule 002 is made as a row-for-row copy of rule 001 through a temporary table, so the two
        // rules differ only in the IsWithMacNo flag set just below.
        c.execute("CREATE TEMPORARY TABLE rule_copy AS SELECT * FROM " + rule + " WHERE RULEID='001'");
        c.execute("UPDATE rule_copy SET RULEID='002'");
        c.execute("INSERT INTO " + rule + " SELECT * FROM rule_copy");
        c.execute("DROP TABLE rule_copy");
        // IsWithMacNo is true for rule 002 and false for rule 001; E1 uses 002, so only E1's card
        // cells carry device numbers, as the export checks show.
        c.execute("UPDATE " + rule + " SET IsWithMacNo=? WHERE RULEID='002'", {true});
        c.execute("UPDATE " + rule + " SET IsWithMacNo=? WHERE RULEID='001'", {false});
        // 0101 is a sub-department of 01 by code; the chart checks still count 01 and 0101
        // separately.
        c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','Office'),('0101','Desk'),('02','Plant')");
        // EMPATT holds the rule (002 for E1, 001 for E2 and E3) and EMPCLA the shift, 001 for all
        // three.
        c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                  "('E1','00000001','Anna','01','2020-01-01','002','001'),"
                  "('E2','00000002','Bo','0101','2020-01-01','001','001'),"
                  "('E3','00000003','Chen','02','2020-01-01','001','001')");
        // A null factory makes open return false, and the calling slot then skips.
        m_factory = m_t->openSession(QStringLiteral("monthcardhome"), rights, kJanuary);
        if (!m_factory)
            return false;
        // The jobs' own connections reach the same database.
        m_factory->setBatchConnectionOpener([t = m_t.get()] { return t->reopen(); });
        return true;
    }

    // Status '0' for every punch; the device number is what the month card shows in brackets after
    // the time, with device 0 shown as (*).
    void punch(const std::string& emp, data::Date day, const std::string& time, int device)
    {
        db().execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES (?,?,?,'0',?)",
            {data::text(emp), day, data::text(time), data::integer(device)});
    }

    // Builds one DAYREP insert: the four fixed columns plus one column and one placeholder per
    // figure, appended in the same loop so names and values stay aligned; e.g.
    // {{"DAYLAT",5},{"DAYWOR",8}} gives DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYLAT,DAYWOR with six marks.
    void day(const std::string& emp, data::Date date, const std::map<std::string, double>& figures)
    {
        std::string cols = "DAYEMP,DAYDAT,DAYMON,DAYCLA", marks = "?,?,?,?";
        data::Values v{data::text(emp), date, data::text("202401"), data::text("001")};
        for (const auto& [c, n] : figures) {
            cols += "," + c;
            marks += ",?";
            v.push_back(n);
        }
        db().execute("INSERT INTO DAYREP (" + cols + ") VALUES (" + marks + ")", v);
    }

    // Three employees in two top departments (E2 in a sub-department of 01).
    void seedDays()
    {
        day("E1", jan(2), {{"DAYWOR", 8}, {"DAYYCQ", 8}});
        day("E1", jan(3), {{"DAYWOR", 8}, {"DAYYCQ", 8}, {"DAYLAT", 5}});
        // E2 is department 0101's only day: worked 4 of 8 expected gives the 50 rate, with 4
        // absent and DAYCOM 2 counted as overtime.
        day("E2", jan(2), {{"DAYWOR", 4}, {"DAYYCQ", 8}, {"DAYABS", 4}, {"DAYCOM", 2}});
        // E3's DAYEAR 10 and DAYOVE 3 become department 02's early and overtime figures.
        day("E3", jan(2), {{"DAYWOR", 8}, {"DAYYCQ", 8}, {"DAYEAR", 10}, {"DAYOVE", 3}});
        // No DAYWOR but 8 expected and 8 on DAYC01: adds to 02's expected hours and shows as leave
        // on the strip.
        day("E3", jan(3), {{"DAYYCQ", 8}, {"DAYC01", 8}});
        day("E3", jan(6), {{"DAYRES", 1}});
        // Late 20 and absent 2 on the same day; the strip shows absent, and 02 totals worked 14 of
        // 24 expected.
        day("E3", jan(9), {{"DAYWOR", 6}, {"DAYYCQ", 8}, {"DAYLAT", 20}, {"DAYABS", 2}});
    }

private slots:
    void init()
    {
        m_messages.clear();
        // Every message is recorded and every question answered yes.
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return true;
        });
        // Exported files are reported as opened without starting any viewer.
        setFileOpener([](const QString&) { return true; });
    }
    void cleanup()
    {
        setMessageInterceptor({});
        setSaveFileChooser({});
        setFileOpener({});
        setChartPreviewHook({});
        m_factory.reset();
        m_t.reset();
    }

    void monthCardShownAndExported_data() { test::addBackendRows(); }
    void monthCardShownAndExported()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        punch("E1", jan(1), "08:01", 3);
        punch("E1", jan(1), "17:30", 0);
        punch("E1", jan(2), "08:00", 3);
        punch("E1", jan(2), "12:00", 3);
        punch("E1", jan(2), "13:00", 3);
        punch("E1", jan(2), "17:00", 3);
        punch("E3", jan(31), "07:59", 2);
        // February lies outside the range, so E2 has no punch in it and gets no card row.
        punch("E2", data::Date::fromYmd(2024, 2, 1), "08:00", 1); // after the range

        const QString file = test::testFolder() + "/card_" + backend + ".xlsx";
        QFile::remove(file);
        QString proposed;
        // proposed keeps the name the window offers, while the export always goes to file.
        setSaveFileChooser([&](QWidget*, const QString& p) {
            proposed = p;
            return file;
        });
        QVERIFY2(TFormDayCard::runMonthCard(nullptr, QDate(2024, 1, 1), QDate(2024, 1, 31)),
            qPrintable(m_messages.join('\n')));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        // The offered name ends with the report title plus the xlsx extension.
        QVERIFY(proposed.endsWith(QStringLiteral("月卡报表.xlsx")));

        const QJsonObject s = test::xlsxSheet(test::readXlsx(file), 0);
        QCOMPARE(test::xlsxCell(s, 1, 1)["v"].toString(), QStringLiteral("月卡报表"));
        QCOMPARE(test::xlsxCell(s, 2, 1)["v"].toString(), QStringLiteral("日期:从2024-01-01至2024-01-31"));
        QCOMPARE(test::xlsxCell(s, 3, 1)["v"].toString(), QStringLiteral("工号"));
        QCOMPARE(test::xlsxCell(s, 3, 3)["v"].toString(), QStringLiteral("部门"));
        // Day columns start at column 4, so day d sits in column d + 3 and day 31 in column 34.
        QCOMPARE(test::xlsxCell(s, 3, 4)["v"].toString(), QStringLiteral("1"));
        QCOMPARE(test::xlsxCell(s, 3, 34)["v"].toString(), QStringLiteral("31"));
        // E2 has no punch in the range, leaving five rows.
        QCOMPARE(s["max_row"].toInt(), 5); // title, subtitle, header, E1, E3
        // The punches of a day are lines joined by CR LF; the workbook holds
        // the CR in its XML escape _x000D_, which openpyxl hands on as it is.
        auto cellText = [&](int row, int col) {
            return test::xlsxCell(s, row, col)["v"].toString().replace(QStringLiteral("_x000D_"), QStringLiteral("\r"));
        };
        QCOMPARE(test::xlsxCell(s, 4, 1)["v"].toString(), QStringLiteral("E1"));
        QCOMPARE(test::xlsxCell(s, 4, 2)["v"].toString(), QStringLiteral("Anna"));
        // E1 is on rule 002, so each time carries its device; device 0 shows as (*).
        QCOMPARE(cellText(4, 4), QStringLiteral("08:01(3)\r\n17:30(*)"));
        QCOMPARE(cellText(4, 5), QStringLiteral("08:00(3)\r\n12:00(3)\r\n13:00(3)\r\n17:00(3)"));
        // 3 January (column 6) has no punches, so the cell has no value.
        QVERIFY(test::xlsxCell(s, 4, 6)["v"].isNull());
        QCOMPARE(test::xlsxCell(s, 5, 1)["v"].toString(), QStringLiteral("E3"));
        QCOMPARE(test::xlsxCell(s, 5, 3)["v"].toString(), QStringLiteral("Plant"));
        QCOMPARE(cellText(5, 34), QStringLiteral("07:59")); // no device numbers for rule 001

        // The window shows the same rows.
        TFormDayCard w;
        w.openCard();
        // The window's grid holds E1 and E3, the same two employees as the workbook.
        QCOMPARE(w.grid()->model()->rowCount(), 2);
        QCOMPARE(w.subtitle(), QStringLiteral("日期:从2024-01-01至2024-01-31"));

        // A range holding the 15th twice is refused and the card stays.
        w.setRange(QDate(2024, 1, 15), QDate(2024, 2, 15));
        QVERIFY(!w.monthCardClick(false));
        QCOMPARE(m_messages.value(0), texts::gloRs(QStringLiteral("MonthCardRangeTooLong")));
        // The ONEDAY count stays at 2, the same as before the refused run.
        QCOMPARE(count(db(), "ONEDAY"), int64_t(2));
        w.setRange(QDate(2024, 1, 31), QDate(2024, 1, 1));
        QVERIFY(!w.monthCardClick(false));
        // The second message, for a begin after the end, names BeginDateMoreThanEnd.
        QCOMPARE(m_messages.value(1), texts::gloRs(QStringLiteral("BeginDateMoreThanEnd")));
        QCOMPARE(count(db(), "ONEDAY"), int64_t(2));
    }

    // The card exports, so it needs the export right of rights group 18; the
    // day-card conversion changes the day punches, so it needs the change
    // right.
    void rightsAndConversion_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("conversion");
        for (const char* b : {"sqlite", "pg"}) {
            // The last of the ten characters is the export right and the third is the change
            // right, as the row names state.
            QTest::addRow("%s all", b) << QString::fromLatin1(b) << QStringLiteral("1111111111") << true << true;
            QTest::addRow("%s no export", b) << QString::fromLatin1(b) << QStringLiteral("1111111110") << false << true;
            QTest::addRow("%s no change", b) << QString::fromLatin1(b) << QStringLiteral("1101111111") << true << false;
        }
    }
    void rightsAndConversion()
    {
        QFETCH(QString, backend);
        QFETCH(QString, group);
        QFETCH(bool, card);
        QFETCH(bool, conversion);
        if (!open(backend, rightsWithGroup18(group)))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        punch("E1", jan(4), "08:00", 3);
        punch("E1", jan(4), "17:00", 3);
        // With the chooser returning an empty name the save is cancelled, yet with the export
        // right the card is still built, as the ONEDAY count below shows.
        setSaveFileChooser([](QWidget*, const QString&) { return QString(); }); // the export cancelled

        TFormDayCard w;
        w.setRange(QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(w.monthCardClick(), card);
        QCOMPARE(count(db(), "ONEDAY"), int64_t(card ? 1 : 0));
        // The conversion writes one MULTIM row for E1 with the times in MULT01 and MULT02.
        QCOMPARE(w.dayCardConversionClick(), conversion);
        QCOMPARE(count(db(), "MULTIM", "MULEMP='E1'"), int64_t(conversion ? 1 : 0));
        if (conversion) {
            auto st = db().query("SELECT MULT01,MULT02 FROM MULTIM WHERE MULEMP='E1'");
            QVERIFY(st->next());
            QCOMPARE(st->text(0), std::string("08:00")); // the day card holds bare times
            QCOMPARE(st->text(1), std::string("17:00"));
        }
        // A missing right is reported with NoRightForAction rather than passing silently.
        if (!card || !conversion)
            QVERIFY(m_messages.contains(texts::gloRs(QStringLiteral("NoRightForAction"))));
    }

    void chartFiguresPerDepartment_data() { test::addBackendRows(); }
    void chartFiguresPerDepartment()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        seedDays();
        // An empty condition applies no filter, so all three employees count.
        TFormMonthCharts w(QDate(2024, 1, 1), QDate(2024, 1, 31), {});
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        const auto& d = w.data().departments;
        // Compared by index, so the departments must come in code order 01, 0101, 02.
        QCOMPARE(d.size(), size_t(3)); // 01, 0101, 02: each department on its own
        struct Expect {
            const char* code;
            double worked, expected, rate, late, early, absent, overtime;
        };
        const Expect expect[] = {
            {"01", 16, 16, 100, 5, 0, 0, 0}, {"0101", 4, 8, 50, 0, 0, 4, 2},
            {"02", 14, 24, 58, 20, 10, 2, 3}, // 14 / 24 = 0.583 -> 0.58
        };
        for (size_t i = 0; i < d.size(); ++i) {
            const Expect& e = expect[i];
            QCOMPARE(d[i].code, QString::fromLatin1(e.code));
            QCOMPARE(d[i].worked, e.worked);
            QCOMPARE(d[i].expected, e.expected);
            // The rate is optional; each department here has expected hours, so each must carry
            // one.
            QVERIFY(d[i].ratePercent);
            QCOMPARE(*d[i].ratePercent, e.rate);
            QCOMPARE(d[i].late, e.late);
            QCOMPARE(d[i].early, e.early);
            QCOMPARE(d[i].absent, e.absent);
            QCOMPARE(d[i].overtime, e.overtime);
        }
        // The bars carry the same figures.
        auto bars = [](QChart* c, int set) {
            // Bars of the chart's first series; an empty list comes back when it is no bar series
            // or set is out of range; set 1 of the late chart matches the early figures and set 1
            // of the absence chart the overtime ones.
            auto* s = qobject_cast<QBarSeries*>(c->series().value(0));
            QList<qreal> v;
            if (s && set < s->count())
                for (int i = 0; i < s->barSets().at(set)->count(); ++i)
                    v << s->barSets().at(set)->at(i);
            return v;
        };
        QCOMPARE(bars(w.rateChart(), 0), (QList<qreal>{100, 50, 58}));
        QCOMPARE(bars(w.lateChart(), 1), (QList<qreal>{0, 0, 10}));
        QCOMPARE(bars(w.absenceChart(), 1), (QList<qreal>{0, 2, 3}));

        // The strip of one employee: every day of the range, the worst state wins.
        QCOMPARE(w.employeeCombo()->count(), 3);
        QVERIFY(w.selectEmployee(QStringLiteral("E3")));
        const auto& strip = w.strip();
        // Index 0 is 1 January; one entry for each of the 31 days.
        QCOMPARE(strip.size(), size_t(31));
        using reports::DayState;
        // 2 January: E3 left 10 minutes early, which the strip shows as Late.
        QCOMPARE(strip[1].state, DayState::Late); // left early
        QCOMPARE(strip[2].state, DayState::Leave);
        QCOMPARE(strip[5].state, DayState::Rest);
        QCOMPARE(strip[8].state, DayState::Absent); // late and absent: absent
        QCOMPARE(strip[8].late, 20.0);
        // 1 January has no DAYREP row for E3, so its state is None.
        QCOMPARE(strip[0].state, DayState::None);
        QVERIFY(w.selectEmployee(QStringLiteral("E1")));
        QCOMPARE(w.strip()[1].state, DayState::Worked);
        QCOMPARE(w.strip()[2].state, DayState::Late);

        // The monthly report's filter narrows the charts: department 02 only.
        data::Condition only02;
        // Matches department codes beginning with 02, which leaves department 02 and E3 alone.
        only02.startsWith("DEPTID", "02");
        TFormMonthCharts narrowed(QDate(2024, 1, 1), QDate(2024, 1, 31), only02);
        QCOMPARE(narrowed.data().departments.size(), size_t(1));
        QCOMPARE(narrowed.employeeCombo()->count(), 1);
        // E1 is outside the filter, so selecting E1 fails.
        QVERIFY(!narrowed.selectEmployee(QStringLiteral("E1")));
        // A range of its own: only the 9th.
        TFormMonthCharts ninth(QDate(2024, 1, 9), QDate(2024, 1, 9), {});
        // Only department 02 has a day on the 9th, and its strip has a single entry.
        QCOMPARE(ninth.data().departments.size(), size_t(1));
        QCOMPARE(ninth.data().departments[0].late, 20.0);
        QCOMPARE(ninth.strip().size(), size_t(1));
    }

    void chartsSavedAndPrinted()
    {
        // Runs on SQLite only and has no backend rows.
        if (!open(QStringLiteral("sqlite")))
            QSKIP("no database");
        seedDays();
        TFormMonthCharts w(QDate(2024, 1, 1), QDate(2024, 1, 31), {});
        w.show();
        const QString dir = test::testFolder() + "/charts/";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);

        // PNG: an image of the shown page.
        QVERIFY(w.saveAs(dir + "departments.png"));
        QFile png(dir + "departments.png");
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The eight-byte PNG signature.
        QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QImage image(dir + "departments.png");
        QVERIFY(image.width() >= 800 && image.height() >= 600);

        // PDF: one page a chart, readable by pdftotext.
        QVERIFY(w.saveAs(dir + "departments.pdf"));
        QString text = pdfText(dir + "departments.pdf");
        QVERIFY2(text.contains(QStringLiteral("月度图表")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("日期:从2024-01-01至2024-01-31")));
        QVERIFY(text.contains(QStringLiteral("Plant")));
        QVERIFY(text.contains(QStringLiteral("旷工与加班")));

        // The save button: a name without extension becomes a PNG.
        setSaveFileChooser([&](QWidget*, const QString&) { return dir + "chosen"; });
        // A chosen name without an extension is saved with .png added.
        QVERIFY(w.saveClick());
        QVERIFY(QFile::exists(dir + "chosen.png"));
        // A folder that does not exist: the message says so.
        setSaveFileChooser([&](QWidget*, const QString&) { return dir + "missing/strip.pdf"; });
        // The save fails on a missing folder, and the message quotes the full path chosen.
        QVERIFY(!w.saveClick());
        QCOMPARE(m_messages.value(0), texts::gloRs(QStringLiteral("ChartSaveFailed")).arg(dir + "missing/strip.pdf"));

        // Print of the strip page through the preview.
        w.pages()->setCurrentIndex(1);
        QVERIFY(w.selectEmployee(QStringLiteral("E3")));
        const QString pdf = dir + "printed.pdf";
        // The hook stands in for the interactive preview: it points the printer at a PDF file and
        // prints at once, so printClick returns without a user.
        setChartPreviewHook([&](QPrintPreviewDialog& d) {
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(pdf);
            d.findChild<QPrintPreviewWidget*>()->print();
        });
        w.printClick();
        text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("人员月历")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Chen")));
    }
};

// Each slot with a _data companion runs once per backend row; pg rows skip when no server is
// named.
QTEST_MAIN(MonthCardChartsTest)
#include "test_monthcard_charts.moc"
