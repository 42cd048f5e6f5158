// The report windows driven offscreen on SQLite and PostgreSQL: what each
// shows at opening, the quick filter and the tree filter as the operator uses
// them (a department with its sub-departments, the whole company at the
// root, typed texts found as the characters they are), the searches within
// the period, the column titles, the cell colours, the rights, the export
// read back by openpyxl, and a missing period.
#include "uitestdb.h"
#include "xlsxreader.h"

#include "access/rights.h"
#include "engine/statisticitems.h"
#include "texts/language.h"
#include "ui/base/buttonframes.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridprinter.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/base/windowregistry.h"
#include "ui/personnel/persontreeview.h"
#include "ui/reports/dailyreportwindow.h"
#include "ui/reports/dayexplainpane.h"
#include "ui/reports/monthlyreportwindow.h"
#include "ui/reports/rawdatawindow.h"
#include "ui/reports/registration.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace horalog;
using namespace horalog::ui;
using reports::ReportKind;

namespace {

const data::Period kMarch{"202603", data::Date::fromYmd(2026, 3, 1), data::Date::fromYmd(2026, 3, 31)};

// Rights with one group replaced.
QString rightsWith(int group, const char* flags)
{
    QString r = access::allRights();
    r.replace((group - 1) * 10, 10, QString::fromLatin1(flags));
    return r;
}

} // namespace

class ReportWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    std::unique_ptr<TFactoryEx> m_factory;
    QStringList m_messages;

    data::Connection& db() { return m_t->db(); }

    // Departments 01 with its sub-department 0101, 02, and A1 whose code
    // does not begin with "0"; work numbers 12, 112 and 1203 share "12".
    bool open(const QString& backend, const QString& rights = access::allRights(), const data::Period& p = kMarch)
    {
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("repwin"));
        if (!m_t)
            return false;
        data::Connection& c = m_t->db();
        c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','Office'),('0101','Sales'),('02','Plant'),"
                  "('A1','Abroad')");
        c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPSTA) VALUES "
                  "('12','00000012','Anna','01','2020-01-01','001','001','1'),"
                  "('112','00000112','O''Neil','0101','2020-01-01','001','001','1'),"
                  "('1203','00001203','Bo','02','2020-01-01','001','001','1'),"
                  "('21','00000021','Cai','A1','2020-01-01','001','001','1'),"
                  "('3','00000003','Dan%','01','2020-01-01','001','001','1')");
        for (const char* e : {"12", "112", "1203", "21", "3"}) {
            const std::string id = e;
            c.execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYCLA,DAYIN1,DAYOU1,DAYWOR,DAYYCQ,DAYLAT,DAYABS) "
                      "VALUES ('"
                + id + "','2026-03-02','202603','001','08:05','17:00',8,8,5,0),('" + id
                + "','2026-03-03','202603','001','08:00','12:00',4,8,0,4)");
            c.execute(
                "INSERT INTO MULTIM (MULEMP,MULDAT,MULT01,MULT02) VALUES ('" + id + "','2026-03-02','08:05','17:00')");
        }
        // Days of employee 12 outside the period.
        c.execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON,DAYWOR,DAYYCQ) VALUES "
                  "('12','2026-02-28','202602',8,8),('12','2026-04-01','202604',8,8)");
        m_factory = m_t->openSession(QStringLiteral("rephome"), rights, p);
        return m_factory != nullptr;
    }

    // The distinct employees the window's rows show, every row read.
    static QSet<QString> shownEmployees(TFReportBase& w)
    {
        w.list()->fetchAll();
        const QString field = reports::reportDef(w.kind()).employeeField;
        QSet<QString> out;
        for (int r = 0; r < w.list()->rowCount(); ++r)
            out.insert(w.list()->value(r, field).toString());
        return out;
    }

    static QSet<QString> set(const QString& ids)
    {
        QSet<QString> out;
        for (const QString& s : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.insert(s);
        return out;
    }

    static std::unique_ptr<TFReportBase> make(ReportKind kind)
    {
        switch (kind) {
        case ReportKind::Raw:
            return std::make_unique<TFormOrgData>();
        case ReportKind::Daily:
            return std::make_unique<TFormDayRep>();
        default:
            return std::make_unique<TFormMonRep>();
        }
    }

    static void addKindRows(const char* name)
    {
        for (const QString& backend : {QStringLiteral("sqlite"), QStringLiteral("pg")})
            for (auto [kind, label] : {std::pair{ReportKind::Raw, "raw"}, std::pair{ReportKind::Daily, "daily"},
                     std::pair{ReportKind::Monthly, "monthly"}})
                QTest::newRow(qPrintable(
                    backend + QLatin1Char('/') + QLatin1String(label) + QLatin1Char('/') + QLatin1String(name)))
                    << backend << static_cast<int>(kind);
    }

private slots:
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
        setMessageInterceptor({});
        setPrintPreviewHook({});
        setSaveFileChooser({});
        setFileOpener({});
        m_factory.reset();
        m_t.reset();
    }

    // Raw data and the daily report open empty; the monthly report opens on
    // the whole period's totals with the expected attendance and the rate.
    void opening_data() { test::addBackendRows(); }
    void opening()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        for (ReportKind k : {ReportKind::Raw, ReportKind::Daily}) {
            auto w = make(k);
            QCOMPARE(w->list()->rowCount(), 0);
            QVERIFY(!w->queryOpen());
            QCOMPARE(w->recordCountText(), QString());
            QCOMPARE(w->dateBegin()->date(), QDate(2026, 3, 1));
            QCOMPARE(w->dateEnd()->date(), QDate(2026, 3, 31));
            QVERIFY(m_messages.isEmpty());
        }
        TFormMonRep m;
        m.list()->fetchAll();
        QCOMPARE(m.list()->rowCount(), 5);
        QCOMPARE(m.recordCountText(), texts::gloRs(QStringLiteral("RecordCountIs")) + QStringLiteral("5"));
        int anna = -1;
        for (int r = 0; r < 5; ++r)
            if (m.list()->value(r, QStringLiteral("DAYEMP")).toString() == QLatin1String("12"))
                anna = r;
        QVERIFY(anna >= 0);
        // February and April stay out of the March totals.
        QCOMPARE(m.list()->value(anna, QStringLiteral("DAYWOR")).toDouble(), 12.0);
        QCOMPARE(m.list()->value(anna, QStringLiteral("DAYYCQ")).toDouble(), 16.0);
        QCOMPARE(m.list()->value(anna, QStringLiteral("DAYABS")).toDouble(), 4.0);
        QCOMPARE(m.list()->value(anna, QStringLiteral("DAYCQR")).toDouble(), *engine::AttendanceRate(12, 16));
        QCOMPARE(
            m.list()->displayText(anna, m.list()->columnOfField(QStringLiteral("DAYCQR"))), QStringLiteral("0.75"));
        QVERIFY(m_messages.isEmpty());
    }

    // The quick filter in each window: work numbers, cards and names found
    // anywhere in the value as typed, a department with its sub-departments.
    void quickFilter_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        addKindRows("quick");
    }
    void quickFilter()
    {
        QFETCH(QString, backend);
        QFETCH(int, kind);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        auto w = make(static_cast<ReportKind>(kind));
        w->show();
        QCOMPARE(w->idCombo()->count(), 5);
        QVERIFY(w->deptCombo()->findText(QStringLiteral("0101-Sales")) >= 0);

        struct Case {
            const char* id;
            const char* card;
            const char* name;
            const char* dept;
            const char* expected;
        };
        const Case cases[] = {
            {"12", "", "", "", "12,112,1203"},
            {"", "0000120", "", "", "1203"},
            {"", "", "o'neil", "", "112"},
            {"", "", "%", "", "3"},
            {"", "", "_", "", ""},
            {"", "", "", "01-Office", "12,112,3"},
            {"", "", "", "0101-Sales", "112"},
            {"", "", "", "Office", "12,112,1203,21,3"},
            {"12", "", "", "01-Office", "12,112"},
            {"", "", "'; DROP TABLE DAYREP; --", "", ""},
        };
        for (const Case& c : cases) {
            w->idCombo()->setEditText(QString::fromUtf8(c.id));
            w->cardCombo()->setEditText(QString::fromUtf8(c.card));
            w->nameCombo()->setEditText(QString::fromUtf8(c.name));
            w->deptCombo()->setEditText(QString::fromUtf8(c.dept));
            QTest::mouseClick(w->findButton(), Qt::LeftButton);
            QVERIFY2(w->queryOpen(), c.expected);
            QCOMPARE(shownEmployees(*w), set(QString::fromLatin1(c.expected)));
            QCOMPARE(w->recordCountText(),
                texts::gloRs(QStringLiteral("RecordCountIs")) + QString::number(w->list()->rowCount()));
        }
        QVERIFY(m_messages.isEmpty());
        // Typed texts were only compared: every daily result is still there.
        auto count = db().query("SELECT COUNT(*) FROM DAYREP");
        QVERIFY(count->next());
        QCOMPARE(count->toInt(0), int64_t(12));
    }

    // A click on the root shows every department, whatever its code; a
    // department its sub-departments too; an employee that employee.
    void treeFilter_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        addKindRows("tree");
    }
    void treeFilter()
    {
        QFETCH(QString, backend);
        QFETCH(int, kind);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        auto w = make(static_cast<ReportKind>(kind));
        w->show();
        PersonTreeView* tree = w->personTree();
        // A real click on the root node.
        tree->selectNode(0);
        const QRect root = tree->visualRect(tree->personModel()->indexOfNode(0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, root.center());
        QCOMPARE(shownEmployees(*w), set(QStringLiteral("12,112,1203,21,3")));

        tree->selectNode(tree->tree().findDepartment(QStringLiteral("01")));
        w->treeFind();
        QCOMPARE(shownEmployees(*w), set(QStringLiteral("12,112,3")));
        tree->selectNode(tree->tree().findEmployee(QStringLiteral("1203")));
        w->treeFind();
        QCOMPARE(shownEmployees(*w), set(QStringLiteral("1203")));
        QCOMPARE(w->reportRequest().filter.terms().size(), size_t(1));
    }

    // The daily search keeps the rows within the period even when the date
    // range reaches beyond it; the quick filter takes the range as it is.
    void dailySearchWithinPeriod_data() { test::addBackendRows(); }
    void dailySearchWithinPeriod()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormDayRep w;
        w.dateBegin()->setDate(QDate(2026, 2, 20));
        w.dateEnd()->setDate(QDate(2026, 4, 10));
        w.idCombo()->setEditText(QStringLiteral("12"));
        w.quickFind();
        w.list()->fetchAll();
        QCOMPARE(w.list()->rowCount(), 8); // 12 with its days in February and April, 112, 1203
        w.applySearch(data::Condition().eq("DAYEMP", data::text("12")));
        w.list()->fetchAll();
        QCOMPARE(w.list()->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(w.list()->value(r, QStringLiteral("DAYDAT")).toDate().month(), 3);
        // An empty condition (the search window closed) changes nothing.
        w.applySearch({});
        QCOMPARE(w.list()->rowCount(), 2);
    }

    // The monthly search refuses a range outside the period and leaves the
    // rows as they were; the quick filter makes no such test.
    void monthlySearchOutsidePeriod_data() { test::addBackendRows(); }
    void monthlySearchOutsidePeriod()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormMonRep w;
        w.idCombo()->setEditText(QStringLiteral("12"));
        w.quickFind();
        QCOMPARE(shownEmployees(w), set(QStringLiteral("12,112,1203")));
        const QString error
            = factory().config().basicMessage(QStringLiteral("Message"), QStringLiteral("DateRangeError"));
        QVERIFY(!error.isEmpty());
        const QDate edges[][2] = {{QDate(2026, 2, 28), QDate(2026, 3, 31)}, {QDate(2026, 3, 1), QDate(2026, 4, 1)}};
        for (const auto& e : edges) {
            m_messages.clear();
            w.dateBegin()->setDate(e[0]);
            w.dateEnd()->setDate(e[1]);
            QVERIFY(!w.search());
            QCOMPARE(m_messages, QStringList{error});
            QCOMPARE(shownEmployees(w), set(QStringLiteral("12,112,1203")));
            QCOMPARE(w.currentFilter().terms().size(), size_t(1));
        }
        // The quick filter with February in the range: February's day counts.
        m_messages.clear();
        w.dateBegin()->setDate(QDate(2026, 2, 28));
        w.dateEnd()->setDate(QDate(2026, 3, 31));
        w.quickFind();
        QVERIFY(m_messages.isEmpty());
        w.list()->fetchAll();
        for (int r = 0; r < w.list()->rowCount(); ++r)
            if (w.list()->value(r, QStringLiteral("DAYEMP")).toString() == QLatin1String("12"))
                QCOMPARE(w.list()->value(r, QStringLiteral("DAYWOR")).toDouble(), 20.0);
    }

    // Two-level titles, the leave names of the language and the raw punch
    // columns, set after the texts by field name (which would give DAYLAT
    // "迟到次数").
    void columnTitles_data() { test::addBackendRows(); }
    void columnTitles()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        auto title = [](TFReportBase& w, const char* field) {
            return w.list()->headerData(w.list()->columnOfField(QString::fromLatin1(field)), Qt::Horizontal).toString();
        };
        TFormDayRep d;
        QCOMPARE(title(d, "DAYEMP"), QStringLiteral("员工资料|工号"));
        QCOMPARE(title(d, "DAYCLA"), QStringLiteral("工作时间|班次"));
        QCOMPARE(title(d, "DAYOU3"), QStringLiteral("工作时间|出3"));
        QCOMPARE(title(d, "DAYLAT"), QStringLiteral("统计结果|迟到"));
        QCOMPARE(title(d, "DAYLTI"), QStringLiteral("统计结果|迟到次数"));
        QCOMPARE(title(d, "DAYC01"), texts::gloRs(QStringLiteral("AffairsLeave")));
        QCOMPARE(title(d, "DAYC11"), texts::gloRs(QStringLiteral("CustomLeave5")));
        QCOMPARE(title(d, "DAYLEK"), QStringLiteral("漏卡次数"));
        QCOMPARE(d.windowTitle(), QStringLiteral("考勤日报表"));
        TFormMonRep m;
        QCOMPARE(m.list()->columnOfField(QStringLiteral("DAYDAT")), -1);
        QCOMPARE(m.list()->columnOfField(QStringLiteral("DAYIN1")), -1);
        QCOMPARE(title(m, "DAYCQR"), QStringLiteral("统计结果|出勤率"));
        QCOMPARE(title(m, "DAYWOR"), QStringLiteral("统计结果|出勤"));
        TFormOrgData r;
        QCOMPARE(title(r, "MULT16"), QStringLiteral("16"));
        QCOMPARE(title(r, "MULWEK"), QStringLiteral("星期"));
        QCOMPARE(r.grid()->columnWidth(r.list()->columnOfField(QStringLiteral("MULWEK"))), 50);
        QCOMPARE(r.menuAction(QStringLiteral("actColumns"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(d.menuAction(QStringLiteral("actColumns"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(d.exportSubtitle(), QStringLiteral("日期:从2026-03-01至2026-03-31"));
    }

    void cellColours_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QColor>("colour");
        const QColor none;
        QTest::newRow("late") << "DAYLAT" << QVariant(5.0) << true << QColor(Qt::blue);
        QTest::newRow("late under one") << "DAYLAT" << QVariant(0.9) << true << none;
        QTest::newRow("early count") << "DAYETI" << QVariant(1.0) << false << QColor(Qt::blue);
        QTest::newRow("absent") << "DAYABS" << QVariant(4.0) << false << QColor(Qt::red);
        QTest::newRow("absent half") << "DAYABS" << QVariant(0.5) << true << none;
        QTest::newRow("out 61") << "DAYWCL" << QVariant(61) << true << QColor(Qt::red);
        QTest::newRow("out 60") << "DAYWCL" << QVariant(60) << true << none;
        QTest::newRow("out monthly") << "DAYWCL" << QVariant(61) << false << none;
        QTest::newRow("worked") << "DAYWOR" << QVariant(8.0) << true << none;
        QTest::newRow("empty") << "DAYABS" << QVariant() << true << none;
    }
    void cellColours()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, daily);
        QFETCH(QColor, colour);
        QCOMPARE(reportValueColour(field, value, daily), colour);
    }

    // A group without rights does not open; without a period no report
    // opens and the operator is told; print and export follow their rights;
    // the day-card conversion needs the raw window's change right.
    void rights_data() { test::addBackendRows(); }
    void rights()
    {
        QFETCH(QString, backend);
        if (!open(backend, rightsWith(20, "0000000000")))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        registerReportsWindows();
        QWidget parent;
        QCOMPARE(createWindowByClassName(QStringLiteral("TFormDayRep"), &parent, loginContext().UserRights), nullptr);
        QWidget* monthly = createWindowByClassName(QStringLiteral("TFormMonRep"), &parent, loginContext().UserRights);
        QVERIFY(qobject_cast<TFormMonRep*>(monthly));
        delete monthly;

        // Print allowed, export not (group 21); the buttons and the calls agree.
        factory().context().UserRights = rightsWith(21, "1000001110");
        int previews = 0;
        setPrintPreviewHook([&](QPrintPreviewDialog&) { ++previews; });
        {
            TFormMonRep m;
            QVERIFY(m.buttons()->action(QStringLiteral("PrintBtn"))->isEnabled());
            QVERIFY(!m.buttons()->action(QStringLiteral("ExportBtn"))->isEnabled());
            QVERIFY(!m.exportReport());
            m.print();
            QCOMPARE(previews, 1);
            // Filters stay usable with read rights only.
            QVERIFY(m.idCombo()->isEnabled() && m.dateBegin()->isEnabled() && m.findButton()->isEnabled());
        }
        factory().context().UserRights = rightsWith(21, "1000001011");
        {
            TFormMonRep m;
            QVERIFY(!m.buttons()->action(QStringLiteral("PrintBtn"))->isEnabled());
            QVERIFY(!m.print());
            QCOMPARE(previews, 1);
        }

        // The hidden day-card conversion without the change right of group 18.
        factory().context().UserRights = rightsWith(18, "1101111111");
        {
            TFormOrgData r;
            QVERIFY(!r.dayCardAction()->isVisible());
            m_messages.clear();
            QVERIFY(!r.dayCardConversion());
            QCOMPARE(m_messages, QStringList{texts::gloRs(QStringLiteral("RepNoDayCardRight"))});
        }

        // No period loaded: a message instead of a window.
        factory().context().UserRights = access::allRights();
        factory().context().Period = data::Period{"202603", {}, {}};
        m_messages.clear();
        QCOMPARE(createWindowByClassName(QStringLiteral("TFormOrgData"), &parent, loginContext().UserRights), nullptr);
        QCOMPARE(m_messages, QStringList{texts::gloRs(QStringLiteral("RepNoPeriod"))});
    }

    // The export under the window's title and the date range, read back by
    // openpyxl.
    void exportReadBack_data() { test::addBackendRows(); }
    void exportReadBack()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        const QString file = test::testFolder() + QStringLiteral("/daily-") + backend + QStringLiteral(".xlsx");
        QFile::remove(file);
        setSaveFileChooser([&](QWidget*, const QString&) { return file; });
        setFileOpener([](const QString&) { return true; });
        TFormDayRep w;
        w.nameCombo()->setEditText(QStringLiteral("O'Neil"));
        w.quickFind();
        QVERIFY(w.exportReport());
        const QJsonObject book = test::readXlsx(file);
        const QJsonObject sheet = test::xlsxSheet(book, 0);
        QCOMPARE(test::xlsxCell(sheet, 1, 1)["v"].toString(), QStringLiteral("考勤日报表"));
        QCOMPARE(test::xlsxCell(sheet, 2, 1)["v"].toString(), QStringLiteral("日期:从2026-03-01至2026-03-31"));
        bool found = false;
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        for (const auto& r : rows)
            for (const auto& c : r.toArray())
                found = found || c.toObject()["v"].toString() == QStringLiteral("O'Neil");
        QVERIFY(found);
    }

    // The correction window's hooks: a re-query can be refused, and each one
    // that runs is announced.
    void requeryHooks_data() { test::addBackendRows(); }
    void requeryHooks()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        struct Guarded : TFormDayRep {
            Guarded()
                : TFormDayRep(QStringLiteral("FormDayRepUpdate"), 19, nullptr)
            {
            }
            bool allow = true;
            int after = 0;
            bool confirmRequery() override { return allow; }
            void afterRequery() override { ++after; }
        } w;
        w.idCombo()->setEditText(QStringLiteral("1203"));
        w.quickFind();
        QCOMPARE(w.after, 1);
        QCOMPARE(shownEmployees(w), set(QStringLiteral("1203")));
        w.allow = false;
        w.idCombo()->setEditText(QStringLiteral("12"));
        w.quickFind();
        w.refresh();
        QCOMPARE(w.after, 1);
        QCOMPARE(shownEmployees(w), set(QStringLiteral("1203")));
        QCOMPARE(w.currentFilter().terms().size(), size_t(1));

        // The explain pane follows its toggle.
        w.show();
        QVERIFY(!w.explainPane()->isVisible());
        w.explainAction()->trigger();
        QVERIFY(w.explainPane()->isVisible());
        w.explainAction()->trigger();
        QVERIFY(!w.explainPane()->isVisible());
    }
};

QTEST_MAIN(ReportWindowsTest)
#include "test_reportwindows.moc"
