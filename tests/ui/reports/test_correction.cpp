// The daily report correction window driven offscreen on SQLite and
// PostgreSQL: an edit typed into a cell and saved changes the stored day as a
// new analysis of that day would; a wrong time or an unknown shift is
// refused; without the save right the cells cannot be edited and a save is
// refused; a re-query with edits asks to save or drop them; the explain pane
// shows what became of the selected day's punches, in Chinese and in English.
#include "uitestdb.h"

#include "access/rights.h"
#include "jobs/analysis.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"
#include "ui/reports/dailycorrectionwindow.h"
#include "ui/reports/dayexplainpane.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace horalog;
using namespace horalog::ui;

namespace {

const data::Date kDay = data::Date::fromYmd(2024, 1, 9); // a Tuesday

QString rightsWith(int group, const char* flags)
{
    QString r = access::allRights();
    r.replace((group - 1) * 10, 10, QString::fromLatin1(flags));
    return r;
}

} // namespace

class CorrectionWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::UiTestDb> m_t;
    std::unique_ptr<TFactoryEx> m_factory;
    data::Period m_period;
    QStringList m_messages;
    bool m_answer = true;

    data::Connection& db() { return m_t->db(); }

    // Employee E1 on shift 001 with the four punches of 9 January, the month
    // analysed.
    bool open(const QString& backend, const QString& rights = access::allRights())
    {
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("correction"));
        if (!m_t)
            return false;
        data::Connection& c = db();
        m_period = data::Period::ensure(c, "202401");
        c.execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部')");
        c.execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP,EMPENT,EMPATT,EMPCLA,EMPRES,EMPSTA) VALUES "
                  "('E1','00000001','Anna','01','2020-01-01','001','001','73','1')");
        for (const char* t : {"08:12", "12:01", "13:29", "17:32"})
            c.execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV) VALUES ('E1',?,?,'0',3)",
                {kDay, data::text(t)});
        jobs::AnalysisOptions o;
        o.from = m_period.begin;
        o.to = m_period.end;
        o.period = m_period;
        if (!jobs::RunAnalysis(c, o).ok)
            return false;
        m_factory = m_t->openSession(QStringLiteral("corrhome"), rights, m_period);
        if (m_factory)
            m_factory->setBatchConnectionOpener([this] { return m_t->reopen(); });
        return m_factory != nullptr;
    }

    // The window on E1's days; the row of 9 January.
    static int showE1(TFormDayRepUpdate& w)
    {
        w.idCombo()->setEditText(QStringLiteral("E1"));
        w.quickFind();
        w.list()->fetchAll();
        for (int r = 0; r < w.list()->rowCount(); ++r)
            if (w.list()->value(r, QStringLiteral("DAYDAT")).toDate() == QDate(2024, 1, 9))
                return r;
        return -1;
    }

    std::map<std::string, std::string> storedRow()
    {
        std::map<std::string, std::string> out;
        auto st = db().query("SELECT * FROM DAYREP WHERE DAYEMP='E1' AND DAYDAT=?", {kDay});
        if (!st->next())
            return out;
        for (int c = 0; c < st->columnCount(); ++c)
            out[QString::fromStdString(st->columnName(c)).toUpper().toStdString()]
                = st->isNull(c) ? "<null>" : st->text(c);
        return out;
    }

    // The row a new analysis of the day writes.
    std::map<std::string, std::string> analysedRow()
    {
        jobs::AnalysisOptions o;
        o.from = o.to = kDay;
        o.selection = jobs::Selection::WorkNumber;
        o.value = "E1";
        o.period = m_period;
        if (!jobs::RunAnalysis(db(), o).ok)
            return {};
        return storedRow();
    }

    int punches(const char* time)
    {
        auto st = db().query("SELECT COUNT(*) FROM ONETIM WHERE ONEEMP='E1' AND ONETIM=?", {data::text(time)});
        return st->next() ? static_cast<int>(st->toInt(0)) : -1;
    }

    QString timeFormatMessage() const
    {
        return factory().config().basicMessage(QStringLiteral("ReportModule"), QStringLiteral("TimeFormatNotValid"));
    }

private slots:
    void init()
    {
        m_messages.clear();
        m_answer = true;
        texts::setResources(nullptr);
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return m_answer;
        });
    }
    void cleanup()
    {
        setMessageInterceptor({});
        texts::setResources(nullptr);
        m_factory.reset();
        m_t.reset();
    }

    // A time typed through the cell's editor and a shift code posted, then
    // saved: the punches and the schedule change, and the stored day is the
    // row a new analysis of it writes.
    void editAndSave_data() { test::addBackendRows(); }
    void editAndSave()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormDayRepUpdate w;
        w.show();
        const int row = showE1(w);
        QVERIFY(row >= 0);
        QVERIFY(w.editingAllowed());

        const QModelIndex in1 = w.list()->index(row, w.list()->columnOfField(QStringLiteral("DAYIN1")));
        QLineEdit* editor = w.beginEdit(in1);
        QVERIFY(editor);
        editor->setText(QStringLiteral("0805"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!w.currentEditor());
        QCOMPARE(w.editedText(row, in1.column()), QStringLiteral("08:05"));
        QVERIFY(w.editCell(row, QStringLiteral("DAYOU2"), QString())); // 17:32 cleared
        QVERIFY(w.editCell(row, QStringLiteral("DAYIN3"), QStringLiteral("1900"))); // a punch added
        QCOMPARE(w.pendingEdits().size(), 3);
        // A cell typed back to what it shows is no edit.
        QVERIFY(w.editCell(row, QStringLiteral("DAYOU1"), QStringLiteral("1201")));
        QCOMPARE(w.pendingEdits().size(), 3);
        // Only the shift and the six times can be edited.
        QVERIFY(!w.editCell(row, QStringLiteral("DAYWOR"), QStringLiteral("1")));
        QVERIFY(!w.beginEdit(w.list()->index(row, w.list()->columnOfField(QStringLiteral("DAYLAT")))));

        QVERIFY2(w.save(), qPrintable(m_messages.join(QLatin1Char('|'))));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('|'))));
        QVERIFY(!w.hasPendingEdits());
        QCOMPARE(punches("08:05"), 1);
        QCOMPARE(punches("08:12"), 0);
        QCOMPARE(punches("17:32"), 0);
        QCOMPARE(punches("19:00"), 1);
        // The grid shows the stored day again.
        const int again = showE1(w);
        QCOMPARE(w.list()->value(again, QStringLiteral("DAYIN1")).toString(), QStringLiteral("08:05"));
        QCOMPARE(w.list()->value(again, QStringLiteral("DAYLAT")).toDouble(), 5.0);
        const auto corrected = storedRow();
        QVERIFY(!corrected.empty());
        QVERIFY(corrected == analysedRow());

        // A shift code: the schedule's cell of the day.
        QVERIFY(w.editCell(again, QStringLiteral("DAYCLA"), QStringLiteral("000")));
        QVERIFY(w.save());
        auto st = db().query("SELECT SHID09 FROM " + db().dialect().ident("SHIFT")
            + " WHERE SHIEMP='E1' AND "
              "SHIMON='202401'");
        QVERIFY(st->next());
        QCOMPARE(QString::fromStdString(st->text(0)), QStringLiteral("000"));
        QCOMPARE(QString::fromStdString(storedRow()["DAYCLA"]), QStringLiteral("000"));
    }

    // Times that are not four digits HHMM and codes that name no shift are
    // refused where they are typed; nothing is kept of them.
    void wrongValuesRefused_data() { test::addBackendRows(); }
    void wrongValuesRefused()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormDayRepUpdate w;
        w.show();
        const int row = showE1(w);
        QVERIFY(row >= 0);
        const struct {
            const char* field;
            const char* typed;
            bool time;
        } cases[] = {
            {"DAYIN1", "8:05", true},
            {"DAYIN1", "0860", true},
            {"DAYOU1", "2400", true},
            {"DAYIN2", "08a5", true},
            {"DAYIN2", "080", true},
            {"DAYCLA", "077", false},
            {"DAYCLA", "0010", false},
        };
        for (const auto& c : cases) {
            m_messages.clear();
            QVERIFY2(!w.editCell(row, QString::fromLatin1(c.field), QString::fromLatin1(c.typed)), c.typed);
            QCOMPARE(m_messages.size(), 1);
            if (c.time)
                QCOMPARE(m_messages.front(), timeFormatMessage());
            else
                QCOMPARE(m_messages.front(), texts::gloRs(QStringLiteral("DayRepNoSuchShift")).arg(c.typed));
        }
        QVERIFY(!w.hasPendingEdits());

        // Through the editor: Enter on a wrong time keeps the editor open.
        QLineEdit* editor = w.beginEdit(w.list()->index(row, w.list()->columnOfField(QStringLiteral("DAYIN1"))));
        QVERIFY(editor);
        editor->setText(QStringLiteral("2460"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(w.currentEditor(), editor);
        QVERIFY(!w.hasPendingEdits());
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!w.currentEditor());
        QCOMPARE(punches("08:12"), 1);
    }

    // Editing needs add, modify and delete and the save character of group
    // 19; without them the cells stay as they are and a save is refused.
    void rightsOfGroup19_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("canSave");
        for (const char* b : {"sqlite", "pg"}) {
            QTest::newRow((QByteArray(b) + "-no save").constData())
                << QString::fromLatin1(b) << QStringLiteral("1111100111") << false;
            QTest::newRow((QByteArray(b) + "-save only").constData())
                << QString::fromLatin1(b) << QStringLiteral("1000010111") << true;
        }
    }
    void rightsOfGroup19()
    {
        QFETCH(QString, backend);
        QFETCH(QString, group);
        QFETCH(bool, canSave);
        if (!open(backend, rightsWith(19, group.toLatin1().constData())))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormDayRepUpdate w;
        w.show();
        const int row = showE1(w);
        QVERIFY(row >= 0);
        QVERIFY(!w.editingAllowed());
        QVERIFY(!w.editCell(row, QStringLiteral("DAYIN1"), QStringLiteral("0805")));
        QVERIFY(!w.beginEdit(w.list()->index(row, w.list()->columnOfField(QStringLiteral("DAYIN1")))));
        QVERIFY(!w.hasPendingEdits());
        QCOMPARE(w.saveAction()->isEnabled(), canSave);
        QCOMPARE(w.saveButton()->isEnabled(), canSave);
        m_messages.clear();
        QCOMPARE(w.save(), canSave); // nothing to save with the right
        QCOMPARE(m_messages.size(), canSave ? 0 : 1);
        QCOMPARE(punches("08:12"), 1);
    }

    // A re-query with edits asks: No drops them, Yes saves them first.
    void requeryWithEditsAsks_data() { test::addBackendRows(); }
    void requeryWithEditsAsks()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        TFormDayRepUpdate w;
        w.show();
        int row = showE1(w);
        QVERIFY(row >= 0);
        const QString question = texts::gloRs(QStringLiteral("DayRepSaveAsk"));

        QVERIFY(w.editCell(row, QStringLiteral("DAYIN1"), QStringLiteral("0805")));
        m_answer = false;
        w.refresh();
        QVERIFY2(m_messages.size() == 1, qPrintable(m_messages.join(QLatin1Char('|'))));
        QVERIFY(m_messages.front().startsWith(question.left(8)));
        QVERIFY(!w.hasPendingEdits());
        QCOMPARE(punches("08:12"), 1);

        row = showE1(w);
        QVERIFY(w.editCell(row, QStringLiteral("DAYIN1"), QStringLiteral("0805")));
        m_messages.clear();
        m_answer = true;
        w.refresh();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!w.hasPendingEdits());
        QCOMPARE(punches("08:05"), 1);
        row = showE1(w);
        QCOMPARE(w.list()->value(row, QStringLiteral("DAYIN1")).toString(), QStringLiteral("08:05"));
    }

    // The pane under the grid explains the current row: which punch became
    // the in-punch and why, in the operator's language.
    void explainPaneInChineseAndEnglish_data() { test::addBackendRows(); }
    void explainPaneInChineseAndEnglish()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("HORALOG_TEST_PG names no PostgreSQL server");
        const struct {
            const char* lang;
            QStringList expected;
        } cases[] = {
            {"CHS",
                {"中间打卡 08:12 -> 上班打卡 (没有上班打卡: 取第一次中间打卡)", "打卡 17:32 -> 下班打卡", "班次 001",
                    "结果: 写入日报"}},
            {"EN",
                {"middle punch 08:12 -> in-punch (no in-punch: first middle punch)", "punch 17:32 -> out-punch",
                    "Shift 001", "Result: row written"}},
        };
        for (const auto& c : cases) {
            const QString lang = QString::fromLatin1(c.lang);
            const QString home = factory().appFolder();
            // Chinese is built in; English comes from the delivered language file.
            QDir(home).mkpath(QStringLiteral("Lang/") + lang);
            QFile::remove(home + QStringLiteral("Lang/") + lang + QLatin1Char('/') + lang + QStringLiteral(".ini"));
            QVERIFY(lang == QLatin1String("CHS")
                || QFile::copy(qEnvironmentVariable("HORALOG_SOURCE_DIR") + QStringLiteral("/share/Lang/") + lang
                        + QLatin1Char('/') + lang + QStringLiteral(".ini"),
                    home + QStringLiteral("Lang/") + lang + QLatin1Char('/') + lang + QStringLiteral(".ini")));
            QFile config(home + QStringLiteral("config.ini"));
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write("[login]\nLang=" + QByteArray(c.lang) + "\n");
            config.close();
            texts::setResources(std::make_shared<texts::TResourceManger>(home));
            factory().context().Language = lang;

            TFormDayRepUpdate w;
            w.show();
            const int row = showE1(w);
            QVERIFY(row >= 0);
            w.setExplainShown(true);
            w.grid()->setCurrentIndex(w.list()->index(row, w.list()->columnOfField(QStringLiteral("DAYIN1"))));
            const QString text = w.explainPane()->text();
            for (const QString& e : c.expected)
                QVERIFY2(text.contains(e), qPrintable(lang + QStringLiteral(": ") + e + QStringLiteral("\n") + text));
        }
    }
};

QTEST_MAIN(CorrectionWindowTest)
#include "test_correction.moc"
