// The data maintenance window (TFormDbOperation) driven offscreen on a real
// SQLite home folder: the rights of each action, the confirmations, purge,
// backup, restore, compaction, factory rules and the backup on exit.
#include "access/rights.h"
#include "data/database.h"
#include "maintenance/maintenance.h"
#include "settings/appconfig.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/base/statusbarex.h"
#include "ui/base/windowregistry.h"
#include "ui/maintenance/maintenancewindow.h"
#include "ui/maintenance/registration.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

using namespace horalog;

namespace {

// Runs `sql` and returns its single scalar value as text, e.g. "6" for a count.
QString countText(data::Connection& c, const char* sql)
{
    return QString::fromStdString(c.query(sql)->scalarText());
}

// Object names of the six action buttons that the rights test goes through.
const char* const kButtons[]
    = {"btnSysInitialization", "btnDbBackup", "btnDbRestore", "btnDbCompress", "btnDefaultSetting", "btnDelData"};

} // namespace

class TestMaintenanceWindow : public QObject {
    Q_OBJECT

    QString m_home;
    // Owns the home folder's shared connection and the user context that the window reads its
    // rights from.
    std::unique_ptr<ui::TFactoryEx> m_factory;
    // Every message text shown through the interceptor, in the order shown.
    QStringList m_messages;
    // Each question takes the first remaining answer; when the list is empty, the answer is Yes.
    QList<bool> m_answers; // answers to the next questions (default Yes)

    data::Connection& db() { return m_factory->connection(); }
    QString t(const char* key) { return texts::gloRs(QString::fromLatin1(key)); }

    // Resets the data to one employee and six days, 1 to 6 March 2024, with one punch, one day
    // punch and one daily result per day.
    void fill()
    {
        db().exec("DELETE FROM ONETIM; DELETE FROM MULTIM; DELETE FROM DAYREP; DELETE FROM EMPLOYEE");
        db().exec("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP) VALUES ('1001','00000001','张三','01')");
        for (int d = 1; d <= 6; ++d) {
            // The single-digit day is pasted after "2024-03-0", which only works for d up to 9.
            const std::string day = "2024-03-0" + std::to_string(d);
            db().execute(
                "INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV,ONEMEM) VALUES ('1001',?,'08:00','1',1,0)",
                {data::text(day)});
            db().execute("INSERT INTO MULTIM (MULEMP,MULDAT,MULT01) VALUES ('1001',?,'08:00')", {data::text(day)});
            db().execute("INSERT INTO DAYREP (DAYEMP,DAYDAT,DAYMON) VALUES ('1001',?,'202403')", {data::text(day)});
        }
    }

    // Builds the window with its file and confirmation dialogs replaced. confirmText yields
    // `typed` and `confirmed`, and the two file prompts return the given paths, so no dialog is
    // shown.
    std::unique_ptr<ui::TFormDbOperation> window(const QString& typed = QString(), bool confirmed = true,
        const QString& backupFile = QString(), const QString& restoreFile = QString())
    {
        auto w = std::make_unique<ui::TFormDbOperation>();
        ui::DbOperationPrompts p;
        p.confirmText = [typed, confirmed](QWidget*, QString* out) {
            *out = typed;
            return confirmed;
        };
        p.backupFile = [backupFile](QWidget*, const QString&) { return backupFile; };
        p.restoreFile = [restoreFile](QWidget*, const QString&, bool) { return restoreFile; };
        w->setPrompts(p);
        return w;
    }

private slots:
    void initTestCase()
    {
        // The home folder comes from HORALOG_TEST_DIR or the temp folder. It is deleted first so
        // each run starts with a fresh database.
        m_home = qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/maint_window") + "/home/";
        QDir(m_home).removeRecursively();
        QVERIFY(settings::ensureHomeFolder(m_home));
        m_factory = std::make_unique<ui::TFactoryEx>(m_home);
        db();
        ui::registerMaintenanceWindows();
        // Replaces the message boxes. Each text is recorded, questions take the queued answers,
        // and any other message returns true.
        ui::setMessageInterceptor([this](ui::MessageKind k, const QString& text) {
            m_messages << text;
            if (k == ui::MessageKind::Question && !m_answers.isEmpty())
                return m_answers.takeFirst();
            return true;
        });
    }

    // Before each test, the user gets all rights again and the six days of data are refilled, so
    // earlier tests can't change the counts.
    void init()
    {
        m_messages.clear();
        m_answers.clear();
        auto& ctx = m_factory->context();
        ctx.UserName = "admin";
        ctx.UserRights = access::allRights();
        ctx.DbKind = "1";
        ctx.AppFolder = m_home;
        fill();
    }

    void cleanupTestCase()
    {
        ui::setMessageInterceptor({});
        m_factory.reset();
    }

    // Each row sets ten characters of the rights string and lists the buttons that must be
    // enabled. Import alone enables nothing, while import with modify and delete enables restore.
    void eachActionNeedsItsRights_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("all") << "1111111111"
                             << QStringList{"btnSysInitialization", "btnDbBackup", "btnDbRestore", "btnDbCompress",
                                    "btnDefaultSetting", "btnDelData"};
        QTest::newRow("export: backup") << "1000000001" << QStringList{"btnDbBackup"};
        QTest::newRow("save: compaction") << "1000010000" << QStringList{"btnDbCompress"};
        QTest::newRow("delete: purge") << "1001000000" << QStringList{"btnDelData"};
        QTest::newRow("import without delete") << "1000000010" << QStringList{};
        QTest::newRow("modify, delete, import")
            << "1011000010" << QStringList{"btnSysInitialization", "btnDbRestore", "btnDefaultSetting", "btnDelData"};
    }
    void eachActionNeedsItsRights()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, enabled);
        // The ten characters starting at offset 220 are the only ones changed, so the rows differ
        // only in this window's group of rights.
        m_factory->context().UserRights.replace(220, 10, group);
        auto w = window();
        for (const char* name : kButtons) {
            QPushButton* b = w->button(QString::fromLatin1(name));
            QVERIFY2(b, name);
            QCOMPARE(b->isEnabled(), enabled.contains(QString::fromLatin1(name)));
        }
        // The date fields follow the purge button's right.
        QCOMPARE(w->fromDate()->isEnabled(), enabled.contains("btnDelData"));
        // Captions come from the language texts by component name.
        QCOMPARE(w->windowTitle(), QStringLiteral("数据维护"));
        QCOMPARE(w->button("btnDbBackup")->text(), QStringLiteral("数据备份"));
        QCOMPARE(w->tableCombo()->count(), 2);
        QCOMPARE(w->tableCombo()->itemText(0), QStringLiteral("1-打卡记录"));
        QCOMPARE(w->tableCombo()->itemText(1), QStringLiteral("1-考勤日报表"));
        QCOMPARE(w->fromDate()->date(), QDate::currentDate());
        // An action run without its right does nothing, whoever calls it.
        if (!enabled.contains("btnDelData")) {
            w->fromDate()->setDate(QDate(2024, 3, 1));
            w->toDate()->setDate(QDate(2024, 3, 6));
            w->ActDel();
            QCOMPARE(countText(db(), "SELECT COUNT(*) FROM ONETIM"), QStringLiteral("6"));
            QVERIFY(m_messages.isEmpty());
        }
        if (!enabled.contains("btnSysInitialization")) {
            w->ActIni();
            QCOMPARE(countText(db(), "SELECT COUNT(*) FROM EMPLOYEE"), QStringLiteral("1"));
        }
    }

    // The first answer replies to the warning question; `typed` and `confirmed` are the text
    // prompt. Only "ok" after Yes and confirmation proceeds.
    void initialisationAsksTwice_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("proceeds");
        QTest::newRow("no") << false << "OK" << true << false;
        QTest::newRow("cancelled") << true << "OK" << false << false;
        QTest::newRow("O K") << true << "O K" << true << false;
        QTest::newRow("empty") << true << "" << true << false;
        QTest::newRow("ok") << true << "ok" << true << true;
    }
    void initialisationAsksTwice()
    {
        QFETCH(bool, yes);
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        QFETCH(bool, proceeds);
        auto w = window(typed, confirmed);
        m_answers = {yes};
        w->button("btnSysInitialization")->click();
        QCOMPARE(m_messages.value(0), t("IsInitializationSystem"));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM EMPLOYEE"), QString(proceeds ? "0" : "1"));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM ONETIM"), QString(proceeds ? "0" : "6"));
        // Users survive either way, while staff and punches go only when initialisation proceeds.
        QVERIFY(countText(db(), "SELECT COUNT(*) FROM USERS") != "0");
        if (proceeds) {
            QVERIFY(w->lastResult().ok());
            const QString status = w->statusBar()->panelText(0);
            QVERIFY2(status.startsWith("系统初始化成功"), qPrintable(status));
            // The success text in the first status panel names the automatic backup, and that file
            // exists.
            QVERIFY2(status.contains(w->lastResult().safetyBackup), qPrintable(status));
            QVERIFY(QFileInfo::exists(w->lastResult().safetyBackup));
        } else {
            QCOMPARE(w->statusBar()->panelText(0), QString());
        }
    }

    // Purging 2 to 5 March out of six days leaves 2. Index 0 purges punches and day punches, index
    // 1 purges daily results; the other table keeps all 6.
    void purgeTakesTheComboAndTheDates_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("punches");
        QTest::addColumn<QString>("results");
        QTest::newRow("1-打卡记录") << 0 << "2"
                                    << "6";
        QTest::newRow("1-考勤日报表") << 1 << "6"
                                      << "2";
    }
    void purgeTakesTheComboAndTheDates()
    {
        QFETCH(int, index);
        QFETCH(QString, punches);
        QFETCH(QString, results);
        auto w = window();
        w->fromDate()->setDate(QDate(2024, 3, 2));
        w->toDate()->setDate(QDate(2024, 3, 5));
        w->tableCombo()->setCurrentIndex(index);
        w->button("btnDelData")->click();
        QCOMPARE(m_messages.value(0), t("IsDeleteHistory"));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM ONETIM"), punches);
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM MULTIM"), punches);
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM DAYREP"), results);
        QVERIFY(w->statusBar()->panelText(0).startsWith("删除成功"));
        // Dates the wrong way round: the reason, and nothing deleted.
        m_messages.clear();
        w->fromDate()->setDate(QDate(2024, 3, 6));
        w->toDate()->setDate(QDate(2024, 3, 1));
        w->ActDel();
        // With the dates reversed, the reason is the second message shown, and no daily result is
        // lost.
        QCOMPARE(m_messages.value(1), t("BeginDateMoreThanEnd"));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM DAYREP"), results);
    }

    void backupAsksBeforeReplacingAndRestoreChecksTheFile()
    {
        // The prompt returns a name without a suffix; the backup writes it with ".db" added, which
        // is the file the restore prompt returns.
        const QString chosen = m_home + "manual";
        const QString file = chosen + ".db";
        QFile::remove(file);
        auto w = window(QString(), true, chosen, file);
        w->button("btnDbBackup")->click();
        QVERIFY2(w->lastResult().ok(), qPrintable(w->lastResult().fullText()));
        QCOMPARE(w->lastResult().file, file);
        QVERIFY(m_messages.value(0).startsWith("数据备份成功"));

        // The same name again: No keeps the file, Yes replaces it.
        db().exec("DELETE FROM ONETIM");
        const QDateTime first = QFileInfo(file).lastModified();
        m_messages.clear();
        // Answering No to the replace question keeps the file: there is one message and the
        // modification time is unchanged.
        m_answers = {false};
        w->ActBak();
        QVERIFY(m_messages.value(0).startsWith(t("BackupFileExists")));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(QFileInfo(file).lastModified(), first);

        // Restore of the kept file (6 punches) while no other window is open.
        w->ActRes();
        QVERIFY2(w->lastResult().ok(), qPrintable(w->lastResult().fullText()));
        QVERIFY(m_factory->hasConnection());
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM ONETIM"), QStringLiteral("6"));

        // A file that is not a backup: refused, the data stay.
        const QString junk = m_home + "junk.db";
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'j'));
        f.close();
        db().exec("DELETE FROM MULTIM");
        auto w2 = window(QString(), true, QString(), junk);
        m_messages.clear();
        w2->ActRes();
        QCOMPARE(w2->lastResult().status, maintenance::Status::Refused);
        QVERIFY(m_messages.value(0).contains(t("DatabaseUnchanged")));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM ONETIM"), QStringLiteral("6"));
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM MULTIM"), QStringLiteral("0"));

        // Another function window holds the shared connection: not now.
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        area->addSubWindow(new QWidget)->show();
        main.show();
        m_messages.clear();
        w->ActRes();
        QCOMPARE(m_messages, QStringList{t("CloseOtherWindows")});
        QCOMPARE(countText(db(), "SELECT COUNT(*) FROM MULTIM"), QStringLiteral("0"));
    }

    void compactionAndFactorySettings()
    {
        auto w = window();
        w->button("btnDbCompress")->click();
        // Compaction and the factory rules each report their success text, and the rule's RULREP
        // returns from 99 to 5.
        QCOMPARE(m_messages.value(0), QStringLiteral("数据压缩成功"));
        db().exec("UPDATE RULE SET RULREP=99 WHERE RULEID='001'");
        m_messages.clear();
        w->button("btnDefaultSetting")->click();
        QCOMPARE(m_messages.value(0), QStringLiteral("恢复出厂设置成功!"));
        QCOMPARE(countText(db(), "SELECT RULREP FROM RULE WHERE RULEID='001'"), QStringLiteral("5"));
        // The factory-settings button's tooltip spans more than one line.
        QVERIFY(w->button("btnDefaultSetting")->toolTip().contains("\n"));
        // The pop-up menu offers the same actions.
        QStringList names;
        // The pop-up menu must hold an action for each of the six functions, found by object name.
        for (QAction* a : w->findChildren<QAction*>())
            names << a->objectName();
        for (const char* a : {"ActIni", "ActBak", "ActRes", "ActCom", "ActDel", "actDefaultSetting"})
            QVERIFY2(names.contains(a), a);
    }

    void backupOnExitGoesToTheMonthFile()
    {
        // The factory's exit backup writes DbBak/ followed by the current month (yyyyMM) and
        // ".db". A second call overwrites it, so the copy shows the emptied DAYREP.
        QVERIFY(m_factory->backupOnExit);
        const ui::BackupResult first = m_factory->backupOnExit();
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.file, m_home + "DbBak/" + QDate::currentDate().toString("yyyyMM") + ".db");
        db().exec("DELETE FROM DAYREP");
        const ui::BackupResult second = m_factory->backupOnExit();
        QVERIFY(second.ok);
        QCOMPARE(second.file, first.file);
        auto copy = data::openSqlite(second.file.toStdString(), false);
        QCOMPARE(countText(*copy, "SELECT COUNT(*) FROM DAYREP"), QStringLiteral("0"));
        QVERIFY(ui::WindowRegistry::find("TFormDbOperation"));
        // The registry lists the window under its class name with rights group 23.
        QCOMPARE(ui::WindowRegistry::find("TFormDbOperation")->rightsGroup, 23);
    }
};

QTEST_MAIN(TestMaintenanceWindow)
#include "test_maintenancewindow.moc"
