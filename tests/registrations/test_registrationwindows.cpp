// The registration windows driven offscreen on SQLite and PostgreSQL: what
// their buttons store, what the lists then show, the modes and the rights
// the writing actions are bound to. Opening a window writes nothing.
#include "uitestdb.h"

#include "access/rights.h"
#include "data/registrationtables.h"
#include "data/upgrade.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/registrations/handpunchwindow.h"
#include "ui/registrations/leavewindow.h"
#include "ui/registrations/restdaywindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace horalog;
using namespace horalog::ui;

namespace {

const data::Period kMarch{"202603", data::Date::fromYmd(2026, 3, 1), data::Date::fromYmd(2026, 3, 31)};

// Counts the rows of a table, optionally filtered by a raw SQL condition placed after WHERE. The
// dialect quotes only the table name, so the same call works on SQLite and PostgreSQL; the
// condition text is sent exactly as written.
int64_t count(data::Connection& db, const std::string& table, const std::string& where = {})
{
    auto st = db.query("SELECT COUNT(*) FROM " + db.dialect().ident(table) + (where.empty() ? "" : " WHERE " + where));
    st->next();
    return st->toInt(0);
}

// Returns the first column of the first row as text, after the dialect translates the SQL. A
// missing row and a NULL both give an empty string, so a cleared value looks the same as an absent
// one.
std::string cell(data::Connection& db, const std::string& sql)
{
    auto st = db.query(db.dialect().translate(sql));
    if (!st->next() || st->isNull(0))
        return {};
    return st->text(0);
}

// Builds employee-selection rows in the form the windows take: each id in the first column,
// followed by two empty strings.
QList<QStringList> people(std::initializer_list<const char*> ids)
{
    QList<QStringList> rows;
    for (const char* id : ids)
        rows << QStringList{QString::fromLatin1(id), QString(), QString()};
    return rows;
}

} // namespace

class RegistrationWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    // The session factory returned by openSession. It is reset before the database in both open
    // and cleanup, so it never outlives the connection it was opened on.
    std::unique_ptr<TFactoryEx> m_factory;
    // Texts of every message raised during the current test, collected by the interceptor that
    // init installs.
    QStringList m_messages;
    // The answer the interceptor gives to each question. A test sets it to false to take the No
    // branch of a confirmation.
    bool m_answer = true;

    data::Connection& db() { return m_t->db(); }

    // Opens a fresh database for the backend and seeds one department and three employees, whose
    // rest codes are "7311", NULL and "73". It then opens a March session with the given rights
    // string. It returns false when the backend cannot be opened, and each test turns that into a
    // skip.
    bool open(const QString& backend, const QString& rights = access::allRights())
    {
        // The old factory is dropped first because the next line replaces the database it belongs
        // to.
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("regwin"));
        if (!m_t)
            return false;
        data::Connection& c = m_t->db();
        c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','Office')");
        c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPSTA,EMPRES) VALUES "
                  "('E1','00000001','Anna','01','2020-01-01','001','001','1','7311'),"
                  "('E2','00000002','Bo','01','2020-01-01','001','001','1',NULL),"
                  "('E3','00000003','Cai','01','2020-01-01','001','001','1','73')");
        m_factory = m_t->openSession(QStringLiteral("reghome"), rights, kMarch);
        return m_factory != nullptr;
    }

    // Looks up a named action of the window's button frame. The name must exist, because the
    // result is dereferenced without a check.
    static bool enabled(RegistrationWindow& w, const char* action)
    {
        return w.buttons()->action(QString::fromLatin1(action))->isEnabled();
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_answer = true;
        // Replaces message boxes with a callback that records the text and returns m_answer. This
        // lets save and remove run without any user input.
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return m_answer;
        });
    }
    void cleanup()
    {
        // The interceptor is removed before the objects are freed, so it cannot write into this
        // fixture's list after the test ends.
        setMessageInterceptor({});
        m_factory.reset();
        m_t.reset();
    }

    // Each test runs once for each backend row that this data function supplies.
    void leaves_data() { test::addBackendRows(); }
    void leaves()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        // An April leave for E3, outside the March period. It shows that the window filters by
        // period, and that refresh later brings such a leave in.
        db().execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES "
                     "('E3','2026-04-02 08:00:00','2026-04-02 12:00:00','Lv13','1')");
        TFormQJ w;
        // Opening writes nothing and shows the period's leaves only.
        QCOMPARE(count(db(), "LEAVE", "LEASTA='1'"), int64_t(1));
        QCOMPARE(w.list()->rowCount(), 0);
        // Today lies outside March: the whole first day of the period.
        QCOMPARE(w.startBox()->dateTime(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        QCOMPARE(w.endBox()->dateTime(), QDateTime(QDate(2026, 3, 1), QTime(23, 59)));
        QVERIFY(!w.emplPanel()->isVisibleTo(&w));

        w.add();
        QVERIFY(enabled(w, "SaveBtn") && enabled(w, "CancelBtn"));
        QVERIFY(!enabled(w, "AddBtn") && !enabled(w, "DelBtn") && !enabled(w, "FindBtn"));
        QVERIFY(!w.batchModifyAction()->isEnabled());
        // Without employees nothing is stored and the window stays in edit mode.
        w.setLeaveType(QStringLiteral("lv03"));
        w.save();
        // The single message is the refusal caused by the empty selection.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(w.mode(), RegistrationWindow::Mode::Add);

        w.setSelectedEmployees(people({"E1", "E2", "E3"}));
        w.startBox()->setDateTime(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
        w.endBox()->setDateTime(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
        w.remarkBox()->setText(QStringLiteral("O'Neil \"年假\""));
        w.save();
        // Still one message: the successful save raised none.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(w.mode(), RegistrationWindow::Mode::Browse);
        QVERIFY(enabled(w, "AddBtn") && !enabled(w, "SaveBtn"));
        // One row per selected employee, and all three rows share a single memo, so the remark is
        // stored only once.
        QCOMPARE(w.list()->rowCount(), 3);
        QCOMPARE(count(db(), "MEMO"), int64_t(1));
        QCOMPARE(w.list()->value(0, QStringLiteral("MEMTXT")).toString(), QStringLiteral("O'Neil \"年假\""));
        QCOMPARE(w.list()->displayText(0, w.list()->columnOfField(QStringLiteral("BASCHS"))), QStringLiteral("年假"));

        // "批量修改" on the ticked second row.
        w.list()->setMarked(1, true);
        // Only the marked row's end moves to 23:59 of its day. Row 0 is unmarked and keeps 10:00.
        w.batchModifyAction()->trigger();
        QCOMPARE(
            w.list()->value(1, QStringLiteral("LEAEND")).toDateTime(), QDateTime(QDate(2026, 3, 6), QTime(23, 59)));
        QCOMPARE(w.list()->value(0, QStringLiteral("LEAEND")).toDateTime(), QDateTime(QDate(2026, 3, 6), QTime(10, 0)));

        // A changed remark of a shared registration: asked, Yes = this leave.
        w.grid()->setCurrentIndex(w.list()->index(0, 1));
        QCOMPARE(w.remarkBox()->text(), QStringLiteral("O'Neil \"年假\""));
        w.change();
        w.remarkBox()->setText(QStringLiteral("改期"));
        w.save();
        // The second message is the scope question. Answering Yes stores a new memo for this leave
        // only, so MEMO grows to 2. The other two leaves keep the first memo, the one with the
        // lowest MEMNTD.
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(m_messages.last(), texts::gloRs(QStringLiteral("RemarkScopeAsk")));
        QCOMPARE(count(db(), "MEMO"), int64_t(2));
        QCOMPARE(
            count(db(), "LEAVE", "LEAMEM=(SELECT MIN(MEMNTD) FROM " + db().dialect().ident("MEMO") + ")"), int64_t(2));

        // Deleting the ticked rows, answered No, then Yes.
        w.list()->setMarked(2, true);
        m_answer = false;
        w.remove();
        // With No, nothing is deleted: four leaves remain, the April one included.
        QCOMPARE(count(db(), "LEAVE"), int64_t(4));
        m_answer = true;
        w.list()->setMarked(2, true);
        w.remove();
        // With Yes, only the marked row is deleted. Three leaves stay stored, and two March rows
        // stay listed.
        QCOMPARE(count(db(), "LEAVE"), int64_t(3));
        QCOMPARE(w.list()->rowCount(), 2);
        // Refresh shows every leave of the period's employees, the April
        // overtime too.
        w.refresh();
        QCOMPARE(w.list()->rowCount(), 3);
    }

    void leaveRights_data() { test::addBackendRows(); }
    void leaveRights()
    {
        QFETCH(QString, backend);
        QString rights = access::allRights();
        // Overwrites ten flags starting at offset 150 of the full rights string; the third and
        // fourth of them become 0.
        rights.replace(150, 10, QStringLiteral("1100111111")); // group 16: no change, no delete
        if (!open(backend, rights))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        db().execute("INSERT INTO LEAVE (LEAEMP,LEABEG,LEAEND,LEATYP,LEASTA) VALUES "
                     "('E1','2026-03-02 08:00:00','2026-03-02 12:00:00','lv01','0')");
        TFormQJ w;
        QCOMPARE(w.list()->rowCount(), 1);
        QVERIFY(!w.batchModifyAction()->isEnabled());
        // With these rights, the delete and update buttons and batch modify start out disabled.
        QVERIFY(!enabled(w, "DelBtn") && !enabled(w, "UpdateBtn"));
        w.list()->setMarked(0, true);
        // These calls bypass the buttons, yet the stored end stays 12:00 and the row remains. So
        // the rights are also enforced inside the actions themselves.
        w.endMarkedAtDayEnd();
        w.remove();
        // Only the first 16 characters are compared (date, hour and minute), so any seconds text
        // the backend appends is ignored.
        QCOMPARE(cell(db(), "SELECT LEAEND FROM LEAVE").substr(0, 16), std::string("2026-03-02 12:00"));
        QCOMPARE(count(db(), "LEAVE"), int64_t(1));
    }

    void restDays_data() { test::addBackendRows(); }
    void restDays()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormGX w;
        // The rest-day list shows all three employees, including E2, whose code is NULL.
        QCOMPARE(w.list()->rowCount(), 3);
        // The selection marks stored in the rows are left alone.
        QCOMPARE(count(db(), "EMPLOYEE", "EMPSTA='1'"), int64_t(3));
        // E1's "7311": Sunday and Monday morning.
        w.grid()->setCurrentIndex(w.list()->index(0, 1));
        // Boxes are numbered 1 to 14. For the code "7311", only boxes 1, 13 and 14 are ticked.
        for (int n = 1; n <= 14; ++n)
            QCOMPARE(w.box(n)->isChecked(), n == 1 || n == 13 || n == 14);

        w.add();
        QVERIFY(w.emplPanel()->isVisibleTo(&w));
        // An empty code clears every box before boxes 12, 13 and 14 are ticked.
        w.showCode({});
        w.box(12)->setChecked(true);
        w.box(13)->setChecked(true);
        w.box(14)->setChecked(true);
        QCOMPARE(w.code(), QStringLiteral("6273"));
        w.setSelectedEmployees(people({"E1", "E2"}));
        w.save();
        QCOMPARE(w.mode(), RegistrationWindow::Mode::Browse);
        // Both selected employees get the new code in EMPRES, while E3 keeps "73".
        QCOMPARE(count(db(), "EMPLOYEE", "EMPRES='6273'"), int64_t(2));

        // No box: no weekly rest.
        w.add();
        w.showCode({});
        w.setSelectedEmployees(people({"E2"}));
        w.save();
        // With no box ticked, the stored code reads as empty, whether the backend holds NULL or an
        // empty string.
        QCOMPARE(cell(db(), "SELECT EMPRES FROM EMPLOYEE WHERE EMPLID='E2'"), std::string());

        // Deleting the ticked rows clears their code; the employees stay.
        w.list()->setMarked(0, true);
        w.list()->setMarked(2, true);
        w.remove();
        QCOMPARE(w.list()->rowCount(), 3);
        // E2's code was already cleared, so after the two ticked rows are emptied no employee has
        // a code left.
        QCOMPARE(count(db(), "EMPLOYEE", "EMPRES IS NOT NULL"), int64_t(0));
    }

    void restDayRights_data() { test::addBackendRows(); }
    void restDayRights()
    {
        QFETCH(QString, backend);
        QString rights = access::allRights();
        // Overwrites ten flags starting at offset 130; the fourth of them becomes 0.
        rights.replace(130, 10, QStringLiteral("1101111111")); // group 14: add, but no change
        if (!open(backend, rights))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormGX w;
        w.add();
        w.showCode(QStringLiteral("73"));
        w.setSelectedEmployees(people({"E2"}));
        w.save();
        // The save stores nothing, so E2 keeps its empty code.
        QCOMPARE(cell(db(), "SELECT EMPRES FROM EMPLOYEE WHERE EMPLID='E2'"), std::string());
    }

    void handPunches_data() { test::addBackendRows(); }
    void handPunches()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormBK w;
        // The date range defaults to the first and last day of the period.
        QCOMPARE(w.fromBox()->date(), QDate(2026, 3, 1));
        QCOMPARE(w.toBox()->date(), QDate(2026, 3, 31));

        w.add();
        w.setSelectedEmployees(people({"E1", "E2"}));
        w.fromBox()->setDate(QDate(2026, 3, 3));
        w.toBox()->setDate(QDate(2026, 3, 5));
        // An empty time is refused before anything is written.
        w.save();
        // Exactly one message, the empty-time warning, and no punch row is written.
        QCOMPARE(m_messages, QStringList{texts::gloRs(QStringLiteral("InputTimeAwoke"))});
        QCOMPARE(count(db(), "ONETIM"), int64_t(0));
        QCOMPARE(w.mode(), RegistrationWindow::Mode::Add);

        w.timeBox()->setText(QStringLiteral("08:00"));
        w.reasonBox()->setText(QStringLiteral("忘打卡"));
        w.save();
        QCOMPARE(w.mode(), RegistrationWindow::Mode::Browse);
        // Two employees over March 3 to 5 give six ONETIM rows, one memo shared by all, and six
        // MULTIM rows holding 08:00.
        QCOMPARE(w.list()->rowCount(), 6);
        QCOMPARE(count(db(), "MEMO"), int64_t(1));
        QCOMPARE(count(db(), "MULTIM", "MULT01='08:00'"), int64_t(6));

        // Change: E1's punch of the 3rd moves to the 20th at 09:30.
        w.grid()->setCurrentIndex(w.list()->index(0, 1));
        QCOMPARE(w.timeBox()->text(), QStringLiteral("08:00"));
        QCOMPARE(w.fromBox()->date(), QDate(2026, 3, 3));
        w.change();
        w.fromBox()->setDate(QDate(2026, 3, 20));
        w.toBox()->setDate(QDate(2026, 3, 20));
        // The time is entered without a leading zero; the stored "09:30" shows that save
        // normalises it.
        w.timeBox()->setText(QStringLiteral("9:30"));
        w.save();
        QCOMPARE(count(db(), "MULTIM", "MULEMP='E1' AND MULDAT='2026-03-03'"), int64_t(0));
        QCOMPARE(
            cell(db(), "SELECT MULT01 FROM MULTIM WHERE MULEMP='E1' AND MULDAT='2026-03-20'"), std::string("09:30"));
        // A change keeps the shared memo rather than creating another one.
        QCOMPARE(count(db(), "MEMO"), int64_t(1));

        // Deleting with nothing ticked does nothing; then E2's 3rd and 5th.
        w.remove();
        // With nothing ticked, all six punches remain.
        QCOMPARE(count(db(), "ONETIM"), int64_t(6));
        // Marks E2's rows for the 3rd and 5th by reading the employee and date from each list row,
        // so the order of the list does not matter.
        for (int row = 0; row < w.list()->rowCount(); ++row) {
            const QString emp = w.list()->value(row, QStringLiteral("ONEEMP")).toString();
            const QDate day = w.list()->value(row, QStringLiteral("ONEDAT")).toDate();
            if (emp == QLatin1String("E2") && day != QDate(2026, 3, 4))
                w.list()->setMarked(row, true);
        }
        w.remove();
        QCOMPARE(count(db(), "ONETIM"), int64_t(4));
        // Remove leaves the date range as it was.
        QCOMPARE(w.fromBox()->date(), QDate(2026, 3, 3));
        QCOMPARE(w.toBox()->date(), QDate(2026, 3, 5));
        // Of E2's punches, only the MULTIM row for the 4th remains.
        QCOMPARE(count(db(), "MULTIM", "MULEMP='E2'"), int64_t(1));
        QCOMPARE(w.list()->rowCount(), 4);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init and cleanup around
// every test.
QTEST_MAIN(RegistrationWindowsTest)
#include "test_registrationwindows.moc"
