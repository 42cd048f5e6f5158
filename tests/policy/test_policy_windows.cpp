// The policy windows driven offscreen on SQLite and PostgreSQL: the shift
// editor with its section dialog, the rule editor's navigator, and the
// schedule window (opening writes nothing, weekend columns of the shown
// period, scheduling, stamping, period switching, deleting ticked rows and
// the rights the writing actions are bound to).
#include "uitestdb.h"

#include "access/rights.h"
#include "data/policytables.h"
#include "engine/shift.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridprinter.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/policy/policytablewindows.h"
#include "ui/policy/schedulewindow.h"
#include "ui/policy/shiftwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

// March 2026: the 1st is a Sunday.
const data::Period kMarch{"202603", data::Date::fromYmd(2026, 3, 1), data::Date::fromYmd(2026, 3, 31)};

// Counts rows of a table, with the name quoted through the connection's dialect so the same call
// works on SQLite and PostgreSQL; the optional where text is appended as raw SQL after WHERE.
int64_t count(data::Connection& db, const std::string& table, const std::string& where = {})
{
    auto st = db.query("SELECT COUNT(*) FROM " + db.dialect().ident(table) + (where.empty() ? "" : " WHERE " + where));
    // A COUNT(*) query always yields one row, so the result of next() is not checked before
    // reading column 0.
    st->next();
    return st->toInt(0);
}

// Returns the shift code stored for one employee on one day of a month, read from the schedule
// records of that month; the day is 1-based while the days vector is 0-based.
std::string dayCode(data::Connection& db, const std::string& emp, const std::string& month, int day)
{
    // The first record whose SHIEMP matches wins; for day 31 the lookup reads index 30.
    for (const auto& r : data::scheduleRecordsOfMonth(db, month))
        if (r.SHIEMP == emp)
            return r.days[static_cast<size_t>(day - 1)];
    // This marker is distinct from the empty string, so a day cleared by stamping (an empty code)
    // can be told apart from a month with no row at all.
    return "<no row>";
}

} // namespace

// Each test slot opens its own database for each backend row; the fixture keeps that database, the
// session factory opened on it and the texts of intercepted messages.
class PolicyWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    // Session factory returned by openSession; in open and in cleanup it is always reset before
    // m_t is replaced or released.
    std::unique_ptr<TFactoryEx> m_factory;
    // Texts of the messages caught by the interceptor installed in init; the tests compare or
    // search the last one after a refused action.
    QStringList m_messages;

    // Valid only after open has succeeded, since m_t is null otherwise.
    data::Connection& db() { return m_t->db(); }

    // Builds a fresh database for the backend, seeds one department and two employees, and opens a
    // session with the given rights string and kMarch as the current period; returns false when
    // the backend cannot be opened, and each caller then skips.
    bool open(const QString& backend, const QString& rights = access::allRights())
    {
        // The old factory goes before a new database replaces m_t, keeping the same order as
        // cleanup.
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("policywin"));
        if (!m_t)
            return false;
        data::Connection& c = m_t->db();
        c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','Office')");
        // Both employees name shift 001 in EMPCLA; shiftEditor relies on this when it expects the
        // deletion of 001 to be refused with E1 in the message.
        c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA) VALUES "
                  "('E1','00000001','Anna','01','2020-01-01','001','001'),"
                  "('E2','00000002','Bo','01','2020-01-01','001','001')");
        // With kMarch current, the schedule window first shows March 2026, whose 1st is a Sunday
        // and 7th a Saturday.
        m_factory = m_t->openSession(QStringLiteral("policyhome"), rights, kMarch);
        return m_factory != nullptr;
    }

private slots:
    // Runs before each test function: the list is emptied and every message is recorded, the
    // interceptor returning true for each one so the tests read texts instead of facing a message
    // box.
    void init()
    {
        m_messages.clear();
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return true;
        });
    }
    void cleanup()
    {
        // The empty interceptor is installed before the factory and database go, so later messages
        // no longer land in m_messages.
        setMessageInterceptor({});
        m_factory.reset();
        m_t.reset();
    }

    // Each _data function adds the backend rows, and QFETCH reads the backend name in the matching
    // test, so every test runs once per backend.
    void shiftEditor_data() { test::addBackendRows(); }
    void shiftEditor()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // The seeded database holds shift 001 with two sections; copying it adds shift 002 under
        // the copy name, with two sections shown as well.
        TFormClass w;
        QCOMPARE(w.shiftGrid()->rowCount(), 1);
        QCOMPARE(w.sectionGrid()->rowCount(), 2);
        QVERIFY(w.copyShift());
        QCOMPARE(w.currentShift(), std::string("002"));
        QCOMPARE(w.shiftGrid()->item(1, 1)->text(), QStringLiteral("复制班次"));
        QCOMPARE(w.sectionGrid()->rowCount(), 2);

        // The entry of a new shift, then its first section.
        TFormClassChild child(db(), {"003", {}, 1440, {}}, true);
        // The child dialog shows the 1440 minutes of the record it was given; the test then
        // replaces name and minutes and saves with next.
        QCOMPARE(child.minutesBox()->text(), QStringLiteral("1440"));
        child.nameBox()->setText(QStringLiteral("Night"));
        child.minutesBox()->setText(QStringLiteral("600"));
        QVERIFY(child.next(false));
        // The section dialog works on shift 003 just written by the child dialog.
        TFormSection s(db(), "003", QStringLiteral("Night"));
        s.addSection();
        s.typeBox()->setCurrentIndex(0);
        // Keys typed into the time boxes as four digits; box 0 begins at 20:00, on duty at 22:00,
        // off duty at 06:00 the next morning, and box 3 is the end time.
        QTest::keyClicks(s.timeBox(0), QStringLiteral("2000"));
        QTest::keyClicks(s.timeBox(1), QStringLiteral("2200"));
        QTest::keyClicks(s.timeBox(2), QStringLiteral("0600"));
        // The refusal leaves the dialog in editing mode, so the end time can be typed afterwards
        // without starting the section again.
        QVERIFY(!s.saveSection()); // no end time
        QCOMPARE(m_messages.last(), texts::gloRs(QStringLiteral("InputSectionTime")));
        QVERIFY(s.isEditing());
        // 25:99 is not a valid time of day, so this save is refused too and the box is cleared
        // before the valid end is typed.
        QTest::keyClicks(s.timeBox(3), QStringLiteral("2599"));
        QVERIFY(!s.saveSection()); // not a time
        s.timeBox(3)->clear();
        QTest::keyClicks(s.timeBox(3), QStringLiteral("0800"));
        QVERIFY(s.saveSection());
        QCOMPARE(s.grid()->rowCount(), 1);
        const auto sections = data::sectionRecords(db(), "003");
        QCOMPARE(sections.size(), size_t(1));
        // No rest was entered, and the stored rest is "00"; the end is stored with a colon as
        // typed in 0800.
        QCOMPARE(sections[0].SECRES, std::string("00"));
        QCOMPARE(sections[0].SECEND, std::string("08:00"));
        // The shift's CLATIM text is parsed back: the 600 minutes typed into the child dialog and
        // the one saved section must both be found in it.
        const auto parsed = engine::ParseClatim(data::shiftRecord(db(), "003")->CLATIM);
        QVERIFY(parsed);
        QCOMPARE(parsed->clapsj, 600);
        QCOMPARE(parsed->sections.size(), size_t(1));

        // A shift still named by employees is not deleted.
        w.reload("001");
        // Shift 001 is still named by E1 and E2, so deletion is refused and the message lists the
        // employees; CLASS keeps 001, the copy 002 and the new 003.
        QVERIFY(!w.deleteShift(false));
        QVERIFY(m_messages.last().contains(QStringLiteral("E1")));
        QCOMPARE(count(db(), "CLASS"), int64_t(3));
        w.reload("003");
        QVERIFY(w.deleteShift(false));
        QCOMPARE(count(db(), "CLASS"), int64_t(2));
    }

    // The shift list prints under the message file's title; export keeps "班次一览表".
    void shiftListTitles_data() { test::addBackendRows(); }
    // The print title comes from BasicMessage.ini in the application folder, read again on each
    // call; each QFile sits in its own block so it is closed, and the text written, before the
    // window reads it.
    void shiftListTitles()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        const QString exportTitle = texts::gloRs(QStringLiteral("ShiftLegendTitle"));
        TFormClass w;
        QCOMPARE(w.printTitle(), QStringLiteral("班次一览表")); // the delivered message file's text
        {
            QFile f(m_factory->context().AppFolder + QStringLiteral("BasicMessage.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[Report]\nReportClass=本厂班次总表\n").toUtf8());
        }
        QString printed;
        int rows = -1;
        // The hook receives the preview dialog and samples the title and row count at that moment,
        // while the print is in progress.
        setPrintPreviewHook([&](QPrintPreviewDialog&) {
            printed = w.outputActions()->title;
            rows = w.outputActions()->grid()->model()->rowCount();
        });
        w.printShifts();
        setPrintPreviewHook({});
        QCOMPARE(printed, QStringLiteral("本厂班次总表"));
        QCOMPARE(rows, 2); // shift 001 with its two sections
        // After printing, the output title is back to the list's own title, which export uses.
        QCOMPARE(w.outputActions()->title, exportTitle);
        {
            QFile f(m_factory->context().AppFolder + QStringLiteral("BasicMessage.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[Report]\n");
        }
        // An empty [Report] section gives no ReportClass text, so the print title falls back to
        // the list's own title.
        QCOMPARE(w.printTitle(), exportTitle); // no text: the list's own title
    }

    void ruleEditor_data() { test::addBackendRows(); }
    // One rule, 001, exists at the start; inserting proposes the next id 002 and a default of 5 in
    // column 2.
    void ruleEditor()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormSimpleRule w;
        QCOMPARE(w.grid()->rowCount(), 1);
        QVERIFY(w.insertRow());
        const int row = w.grid()->rowCount() - 1;
        QCOMPARE(w.rowTexts(row).value(0), QStringLiteral("002"));
        QCOMPARE(w.rowTexts(row).value(2), QStringLiteral("5"));
        // Posting without a name is refused and the row stays in editing, so the name can still be
        // set in place.
        QVERIFY(!w.post()); // no name
        QCOMPARE(m_messages.last(), QStringLiteral("规则名称不能为空!"));
        QVERIFY(w.isEditing());
        w.setCell(row, 1, QStringLiteral("Shop"));
        w.setCell(row, 9, QStringLiteral("True"));
        QVERIFY(w.post());
        QCOMPARE(count(db(), "RULE"), int64_t(2));
        // The query checks that "True" typed in column 9 reached IsWithMacNo as a boolean, and
        // that RULYRA kept the value the inserted row started with, since the test never set it.
        QCOMPARE(count(db(), "RULE", "RULEID='002' AND IsWithMacNo=TRUE AND RULYRA=1"), int64_t(1));
        // Rule 001 is never deleted.
        w.grid()->setCurrentCell(0, 0);
        // Row 0 holds rule 001, whose deletion is refused with the message below; row 1 holds 002,
        // which is deleted, leaving one rule.
        QVERIFY(!w.deleteRow(false));
        QCOMPARE(m_messages.last(), QStringLiteral("系统默认考勤制度不能删除!"));
        w.grid()->setCurrentCell(1, 0);
        QVERIFY(w.deleteRow(false));
        QCOMPARE(count(db(), "RULE"), int64_t(1));
    }

    void statisticItemBoxes_data() { test::addBackendRows(); }
    // Every statistic item is first reset to method 0 with no minutes and no bounds, then only
    // DAYWOR gets method 1, 60 minutes and bounds 15 and 45 with values 0, 30 and 60, so each box
    // checked below has one known source.
    void statisticItemBoxes()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        const std::string define = db().dialect().ident("DEFINE");
        db().execute("UPDATE " + define + " SET DEFMET='0', DEFMIN=NULL, DEFTE1=NULL, DEFTE2=NULL");
        db().execute("UPDATE " + define
            + " SET DEFMET='1', DEFMIN=60, DEFTE1=15, DEFVA1=0, DEFTE2=45, DEFVA2=30, "
              "DEFVA3=60 WHERE DEFNAM='DAYWOR'");
        TFormDefine w;
        int wor = -1, lat = -1;
        // Rows are found by the item name in column 0, since the grid order is not assumed.
        for (int r = 0; r < w.grid()->rowCount(); ++r) {
            if (w.rowTexts(r).value(0) == QLatin1String("DAYWOR"))
                wor = r;
            if (w.rowTexts(r).value(0) == QLatin1String("DAYLAT"))
                lat = r;
        }
        QVERIFY(wor >= 0 && lat >= 0);

        // The minutes box follows the method of the current item.
        w.grid()->setCurrentCell(wor, 0);
        // For DAYWOR, method 1, the minutes box and its label are shown with 60 and item box 4
        // shows the first bound 15; for DAYLAT, method 0, both are hidden.
        QVERIFY(w.minutesBox()->isVisibleTo(&w));
        QVERIFY(w.minutesLabel()->isVisibleTo(&w));
        QCOMPARE(w.minutesBox()->text(), QStringLiteral("60"));
        QCOMPARE(w.itemBox(4)->text(), QStringLiteral("15"));
        w.grid()->setCurrentCell(lat, 0);
        QVERIFY(!w.minutesBox()->isVisibleTo(&w));
        QVERIFY(!w.minutesLabel()->isVisibleTo(&w));
        QVERIFY(w.editRow());
        // The method typed into the grid while editing switches the minutes box at once; cancel
        // then discards the typed method.
        w.setCell(lat, 3, QStringLiteral("1")); // the method typed into the grid
        QVERIFY(w.minutesBox()->isVisibleTo(&w));
        w.setCell(lat, 3, QStringLiteral("0"));
        QVERIFY(!w.minutesBox()->isVisibleTo(&w));
        w.cancel();

        // Simple rounding shows two lines, the last one from the first bound;
        // complex three, the last one from the second bound. The choice is not stored.
        w.grid()->setCurrentCell(wor, 0);
        // Simple rounding is checked at first; switching to complex shows the middle line with the
        // first bound 15 and moves the last line to the second bound 45.
        QVERIFY(w.simpleRound()->isChecked());
        QVERIFY(w.roundLine(0)->isVisibleTo(&w));
        QVERIFY(!w.roundLine(1)->isVisibleTo(&w));
        QVERIFY(w.roundLine(2)->isVisibleTo(&w));
        QCOMPARE(w.roundLine(2)->findChild<QLineEdit*>(QStringLiteral("edtLastBound"))->text(), QStringLiteral("15"));
        w.complicatedRound()->setChecked(true);
        QVERIFY(w.roundLine(1)->isVisibleTo(&w));
        QCOMPARE(w.roundLine(1)->findChild<QLineEdit*>(QStringLiteral("edtMiddleBound"))->text(), QStringLiteral("15"));
        QCOMPARE(w.roundLine(2)->findChild<QLineEdit*>(QStringLiteral("edtLastBound"))->text(), QStringLiteral("45"));

        // Typing into a box edits the current item; post stores it.
        w.itemBox(9)->selectAll();
        // Typing into item box 9 puts the window into editing and is mirrored in column 9 of the
        // current row; box 6 edits the second bound, shown at once on the last line because
        // complex rounding is still chosen.
        QTest::keyClicks(w.itemBox(9), QStringLiteral("480"));
        QVERIFY(w.isEditing());
        QCOMPARE(w.rowTexts(wor).value(9), QStringLiteral("480"));
        w.itemBox(6)->selectAll();
        QTest::keyClicks(w.itemBox(6), QStringLiteral("50"));
        QCOMPARE(w.roundLine(2)->findChild<QLineEdit*>(QStringLiteral("edtLastBound"))->text(), QStringLiteral("50"));
        QVERIFY(w.post());
        // Post stores both edits: 480 as DEFMIN and 50 as DEFTE2 of DAYWOR.
        QCOMPARE(count(db(), "DEFINE", "DEFNAM='DAYWOR' AND DEFMIN=480 AND DEFTE2=50"), int64_t(1));
        QCOMPARE(w.itemBox(9)->text(), QStringLiteral("480"));
    }

    // Holiday and period dates are picked in a calendar date box; an empty
    // date stays empty when nothing is picked.
    void datePickers_data() { test::addBackendRows(); }
    // Both tables are emptied first, so each new row is row 0.
    void datePickers()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        db().execute("DELETE FROM PERIOD");
        db().execute("DELETE FROM HOLIDAY");
        // Opens the cell's own editor through its delegate, loads the cell into it, sets the date
        // only when one is given, and writes the editor back; an invalid date stands for opening
        // the box and leaving it, and the unique_ptr deletes the editor afterwards.
        auto pick = [](PolicyRecordWindow& w, int row, int column, const QDate& date) -> QString {
            const QModelIndex index = w.grid()->model()->index(row, column);
            QAbstractItemDelegate* d = w.grid()->itemDelegateForIndex(index);
            std::unique_ptr<QWidget> editor(d->createEditor(w.grid()->viewport(), QStyleOptionViewItem(), index));
            auto* box = qobject_cast<QDateEdit*>(editor.get());
            // A cell whose editor is not a date box with a calendar popup gives this marker, which
            // fails the comparison.
            if (!box || !box->calendarPopup())
                return QStringLiteral("<no calendar date box>");
            d->setEditorData(box, index);
            if (date.isValid())
                box->setDate(date);
            d->setModelData(box, w.grid()->model(), index);
            return w.rowTexts(row).value(column);
        };

        TFormHoliday h;
        QVERIFY(h.insertRow());
        h.setCell(0, 0, QStringLiteral("May Day"));
        QCOMPARE(pick(h, 0, 1, QDate(2026, 5, 1)), QStringLiteral("2026-05-01"));
        QCOMPARE(pick(h, 0, 2, QDate(2026, 5, 3)), QStringLiteral("2026-05-03"));
        // Opening the end box and leaving it writes back the date loaded from the cell, so 3 May
        // stays.
        QCOMPARE(pick(h, 0, 2, QDate()), QStringLiteral("2026-05-03")); // opened and left: unchanged
        QVERIFY(h.post());
        const auto holidays = data::holidayRecords(db());
        QCOMPARE(holidays.size(), size_t(1));
        QCOMPARE(holidays[0].HOLEND, data::Date::fromYmd(2026, 5, 3));
        // The name column in column 0 gets an editor that is not a date box.
        QVERIFY(!qobject_cast<QDateEdit*>(
            h.grid()
                ->itemDelegateForIndex(h.grid()->model()->index(0, 0))
                ->createEditor(h.grid()->viewport(), QStyleOptionViewItem(), h.grid()->model()->index(0, 0))));

        TFormPeriod p;
        QVERIFY(p.insertRow());
        p.setCell(0, 0, QStringLiteral("202605"));
        QCOMPARE(pick(p, 0, 1, QDate(2026, 5, 1)), QStringLiteral("2026-05-01"));
        // Leaving an empty end date unpicked writes nothing, so the period still lacks its end and
        // post is refused until 31 May is picked.
        QCOMPARE(pick(p, 0, 2, QDate()), QString()); // nothing picked: still no end date
        QVERIFY(!p.post());
        QCOMPARE(pick(p, 0, 2, QDate(2026, 5, 31)), QStringLiteral("2026-05-31"));
        QVERIFY(p.post());
        QCOMPARE(count(db(), "PERIOD", "PERMON='202605'"), int64_t(1));
    }

    void periodEditor_data() { test::addBackendRows(); }
    void periodEditor()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // PERIOD is emptied so the new row is row 0 and the final count is exactly one.
        db().execute("DELETE FROM PERIOD");
        TFormPeriod w;
        QVERIFY(w.insertRow());
        w.setCell(0, 0, QStringLiteral("202603"));
        w.setCell(0, 1, QStringLiteral("2026-03-01"));
        QVERIFY(!w.post()); // no end date
        w.setCell(0, 2, QStringLiteral("2026-04-15"));
        // 1 March to 15 April is refused and 1 to 31 March accepted, so the length bound this test
        // fixes lies between 31 and 46 days.
        QVERIFY(!w.post()); // 46 days
        w.setCell(0, 2, QStringLiteral("2026-03-31"));
        QVERIFY(w.post());
        QCOMPARE(count(db(), "PERIOD"), int64_t(1));
    }

    void scheduleWindow_data() { test::addBackendRows(); }
    // A stored SHIFT row for E1 in March, with 001 on the 2nd and SHISTA set to '1', checks that
    // opening the window neither rewrites the row nor shows it ticked.
    void scheduleWindow()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // SHIFT is quoted through the dialect here as in count().
        db().execute("INSERT INTO " + db().dialect().ident("SHIFT")
            + " (SHIEMP,SHIMON,SHID02,SHISTA) VALUES ('E1','202603','001','1')");
        TFormPB w;
        // Opening writes nothing: the stored mark stays.
        QCOMPARE(count(db(), "SHIFT", "SHISTA='1'"), int64_t(1));
        QCOMPARE(w.list()->rowCount(), 1);
        QVERIFY(!w.list()->isMarked(0));
        // Weekend columns follow the shown period: 1 March is a Sunday and 7 March a Saturday,
        // while the 2nd is a Monday.
        QVERIFY(w.isWeekendColumn(1));
        QVERIFY(w.isWeekendColumn(7));
        QVERIFY(!w.isWeekendColumn(2));
        // The weekend days' titles are blue like their cells; the others keep the normal colour.
        const struct {
            int day;
            bool blue;
        } titles[] = {{1, true}, {2, false}, {7, true}, {8, true}, {31, false}};
        for (const auto& c : titles) {
            const int section = w.list()->columnOfField(QString::fromStdString(data::scheduleDayColumn(c.day)));
            const QVariant fg = w.list()->headerData(section, Qt::Horizontal, Qt::ForegroundRole);
            QCOMPARE(fg.isValid() && fg.value<QBrush>().color() == QColor(Qt::blue), c.blue);
        }
        // Non-day columns such as SHIEMP set no foreground role at all.
        QVERIFY(!w.list()
                     ->headerData(w.list()->columnOfField(QStringLiteral("SHIEMP")), Qt::Horizontal, Qt::ForegroundRole)
                     .isValid());
        {
            // The header paints the title in that colour.
            w.resize(1400, 500);
            // The window is shown so the header is actually painted; each grab counts clearly blue
            // pixels (blue above 150, red and green below 100) in one day's section.
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QHeaderView* header = w.grid()->horizontalHeader();
            auto bluePixels = [&](int day) {
                const int s = w.list()->columnOfField(QString::fromStdString(data::scheduleDayColumn(day)));
                const QImage img
                    = header
                          ->grab(QRect(header->sectionViewportPosition(s), 0, header->sectionSize(s), header->height()))
                          .toImage();
                int n = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        const QColor p = img.pixelColor(x, y);
                        n += p.blue() > 150 && p.red() < 100 && p.green() < 100;
                    }
                return n;
            };
            QVERIFY(bluePixels(1) > 0);
            QCOMPARE(bluePixels(2), 0);
            w.hide();
        }
        QCOMPARE(w.legend()->item(0)->text(), texts::gloRs(QStringLiteral("ShiftLegendTitle")));
        QVERIFY(w.legend()->item(3)->text().startsWith(QStringLiteral("001=")));

        // Scheduling: refused without a code, then for both employees.
        w.setSelectedEmployees({QStringLiteral("E1"), QStringLiteral("E2")});
        // 30 March to 2 April spans March and April; scheduling is refused while the code box is
        // empty, and a double-click on the legend line fills in 001.
        w.fromBox()->setDate(QDate(2026, 3, 30));
        w.toBox()->setDate(QDate(2026, 4, 2));
        QVERIFY(!w.schedule());
        emit w.legend()->itemDoubleClicked(w.legend()->item(3));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("001"));
        QVERIFY(w.schedule());
        QCOMPARE(dayCode(db(), "E1", "202603", 31), std::string("001"));
        QCOMPARE(dayCode(db(), "E2", "202604", 2), std::string("001"));
        // The 2nd of March was outside the scheduled range and keeps the 001 stored before, so
        // E1's existing row was updated, not replaced.
        QCOMPARE(dayCode(db(), "E1", "202603", 2), std::string("001"));
        // Two employees in two months give four rows: E1's March row plus three new ones.
        QCOMPARE(count(db(), "SHIFT"), int64_t(4));
        QCOMPARE(w.list()->rowCount(), 4); // both periods shown after scheduling

        // Stamping: the legend's blank line clears a day.
        w.reload();
        // Double-clicking the blank legend line empties the code box, so the stamp clears the day
        // instead of writing a code.
        emit w.legend()->itemDoubleClicked(w.legend()->item(1));
        const int col = w.grid()->columnOfField(QStringLiteral("SHID31"));
        int e1 = -1;
        // With four rows shown, E1's March row is found by employee and month rather than by
        // position.
        for (int r = 0; r < w.list()->rowCount(); ++r)
            if (w.list()->value(r, QStringLiteral("SHIEMP")).toString() == QLatin1String("E1")
                && w.list()->value(r, QStringLiteral("SHIMON")).toString() == QLatin1String("202603"))
                e1 = r;
        QVERIFY(e1 >= 0);
        QVERIFY(w.stamp(e1, col));
        QCOMPARE(dayCode(db(), "E1", "202603", 31), std::string());
        // Stamping outside a day column, here the name column, is refused.
        QVERIFY(!w.stamp(e1, w.grid()->columnOfField(QStringLiteral("EMPNAM"))));

        // The next period has no PERIOD row: the window says so.
        db().execute("DELETE FROM PERIOD");
        // With PERIOD emptied, April has no period row, so the label carries the month with the
        // no-period text and the to box takes April's last day; only the two April rows written by
        // scheduling are listed.
        QVERIFY(w.switchPeriod(1));
        QCOMPARE(w.shownPeriod(), QStringLiteral("202604"));
        QVERIFY(w.periodLabel()->text().contains(QStringLiteral("202604")));
        QVERIFY(w.periodLabel()->text().contains(texts::gloRs(QStringLiteral("NoPeriodRow")).left(4)));
        QCOMPARE(w.list()->rowCount(), 2);
        // The weekend columns now follow April: the 4th is a Saturday and the 1st a Wednesday.
        QCOMPARE(w.toBox()->date(), QDate(2026, 4, 30));
        QVERIFY(w.isWeekendColumn(4)); // 2026-04-04 is a Saturday
        QVERIFY(!w.isWeekendColumn(1));

        // Deleting the ticked rows.
        w.list()->setMarked(0, true);
        // deleteMarked returns how many ticked rows it deleted; one of the two April rows remains.
        QCOMPARE(w.deleteMarked(false), 1);
        QCOMPARE(count(db(), "SHIFT", "SHIMON='202604'"), int64_t(1));
    }

    void scheduleRights_data() { test::addBackendRows(); }
    // Ten characters of the full rights string are replaced before the session opens, so the
    // window is built under reduced rights.
    void scheduleRights()
    {
        QFETCH(QString, backend);
        QString rights = access::allRights();
        rights.replace(140, 10, QStringLiteral("1000111111")); // group 15: no add, change or delete
        if (!open(backend, rights))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        db().execute(
            "INSERT INTO " + db().dialect().ident("SHIFT") + " (SHIEMP,SHIMON,SHID02) VALUES ('E1','202603','001')");
        TFormPB w;
        // With code 000 in the box, stamping day 2 is refused under these rights, copying the
        // previous period is refused and its button is disabled; E1's 001 on the 2nd shows nothing
        // was written.
        w.codeBox()->setText(QStringLiteral("000"));
        QVERIFY(!w.stamp(0, w.grid()->columnOfField(QStringLiteral("SHID02"))));
        w.setSelectedEmployees({QStringLiteral("E1")});
        QVERIFY(!w.copyPreviousPeriod());
        auto* copy = w.findChild<QPushButton*>(QStringLiteral("actCopyShift"));
        QVERIFY(copy && !copy->isEnabled());
        QCOMPARE(dayCode(db(), "E1", "202603", 2), std::string("001"));
    }
};

// QTEST_MAIN creates the application and runs each private slot once per row of its _data
// function; the moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(PolicyWindowsTest)
#include "test_policy_windows.moc"
