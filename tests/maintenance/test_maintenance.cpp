// Backup, restore, compaction, initialisation, purge and the factory rules on
// a real SQLite file and a real PostgreSQL database.
#include "maintfixture.h"

#include "data/jobtables.h"
#include "data/sqlitefile.h"
#include "data/upgrade.h"
#include "maintenance/programlock.h"
#include "texts/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace horalog;
using namespace horalog::maintenance;
using horalog::maintenance::test::MaintenanceTest;

namespace {

// The language text that every refused or failed restore must carry, telling the user the database
// was left as it was; the refusal, busy and failure tests look for it inside the message.
QString unchangedText()
{
    return texts::gloRs(QStringLiteral("DatabaseUnchanged"));
}

// Lists the files in `folder` whose names match "*.part-*". The tests expect this list to be empty
// after a backup, so no partly written copy is left behind.
QStringList partFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part-*")}, QDir::Files);
}

// Cuts `file` down to `size` bytes to make a damaged backup. An ASSERT failure here returns only
// from this helper, and the calling test then goes on with an unchanged file.
void truncateFile(const QString& file, qint64 size)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(size));
}

} // namespace

// An empty subclass gives the parameterised tests their own suite name. The macro below then runs
// each of them once with "sqlite" and once with "pg", and uses the parameter as the name suffix.
class Maintenance : public MaintenanceTest { };
HORALOG_MAINT_TEST_SUITE(Maintenance);

TEST_P(Maintenance, BackupWhileAnotherConnectionWritesIsConsistentAndRestoresToTheSameRows)
{
    // The writer adds punches ten at a time, each ten in one transaction: a
    // consistent copy holds a multiple of ten.
    std::atomic<bool> stop{false};
    // Counts committed transactions. It goes up only after commit, so ten times its value never
    // exceeds the committed rows.
    std::atomic<int> batches{0};
    std::string writerError;
    // The writer opens its own connection, so the backup reads the database while a second
    // connection is writing to it.
    std::thread writer([&] {
        try {
            auto w = open();
            // The writer always runs at least 20 batches and keeps going until `stop` is set.
            // Because the main thread waits for 20 batches, in practice it runs until the backup
            // has finished.
            for (int b = 0; !stop || b < 20; ++b) {
                data::Transaction tx(*w);
                // Each batch holds ten rows with distinct ONEDEV values b*10+i. A copy that caught
                // half a batch would therefore hold a count that is not a multiple of ten.
                for (int i = 0; i < 10; ++i)
                    w->execute("INSERT INTO ONETIM (ONEEMP,ONEDAT,ONETIM,ONESTA,ONEDEV,ONEMEM) VALUES (?,?,?,'1',?,0)",
                        {data::text("W"), data::Value(data::Date::fromYmd(2024, 1, 1)), data::text("08:00"),
                            data::integer(b * 10 + i)});
                tx.commit();
                ++batches;
            }
        } catch (const std::exception& e) {
            // An exception can't fail the test from the writer thread. The message is kept here
            // and checked on the main thread once the writer has been joined.
            writerError = e.what();
        }
    });
    // Waits for 200 committed rows, so the backup starts while the writer is still busy and the
    // copy must hold at least 200 rows.
    while (batches < 20)
        std::this_thread::yield();
    const QString copy = home + QStringLiteral("copy") + site.backupSuffix();
    const Result backup = backupDatabase(site, copy, Overwrite::Refuse);
    // Stop is set only after the backup has returned, so the writer was writing during the whole
    // copy. It then finishes its current batch and leaves the loop.
    stop = true;
    writer.join();
    ASSERT_TRUE(writerError.empty()) << writerError;
    ASSERT_TRUE(backup.ok()) << backup.fullText().toStdString();
    EXPECT_EQ(backup.file, QFileInfo(copy).absoluteFilePath());
    EXPECT_TRUE(partFiles(home).isEmpty());

    // The writer has stopped, so this equals batches*10. The copy may hold fewer rows, never more.
    const int64_t after = count("ONETIM");
    EXPECT_EQ(after, batches * 10);
    // The fixture's own connection is closed first, because the restore replaces the whole
    // database under it.
    db.reset();
    const Result restored = restoreDatabase(site, copy);
    ASSERT_TRUE(restored.ok()) << restored.fullText().toStdString();
    const int64_t copied = count("ONETIM");
    // A multiple of ten shows the backup saw only whole transactions. For example, 230 rows means
    // 23 complete batches and 235 would mean a torn one.
    EXPECT_EQ(copied % 10, 0);
    EXPECT_GE(copied, 200);
    EXPECT_LE(copied, after);
    if (!isPg()) {
        // For SQLite the copy must pass the integrity check and have no "-wal" file beside it, so
        // the single file holds all of its content.
        const data::SqliteFileCheck c = data::sqliteCheckFile(copy.toStdString());
        EXPECT_EQ(c.integrity, "ok");
        EXPECT_FALSE(QFileInfo::exists(copy + "-wal"));
    }

    // The automatic backup of the restore holds the rows as they were.
    ASSERT_FALSE(restored.safetyBackup.isEmpty());
    // Before replacing the data, the restore saved the database as it was to a "BeforeRestore."
    // file in the backup folder.
    EXPECT_TRUE(restored.safetyBackup.startsWith(site.backupFolder() + "BeforeRestore."));
    db.reset();
    // Restoring that automatic backup brings back exactly the `after` rows, the state just before
    // the first restore.
    ASSERT_TRUE(restoreDatabase(site, restored.safetyBackup).ok());
    EXPECT_EQ(count("ONETIM"), after);
}

TEST_P(Maintenance, RestoreRefusesWhatIsNotAValidBackupAndLeavesTheDatabase)
{
    // Two employees over five days give 20 punches (two per employee per day), 10 day punches and
    // 10 daily results.
    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 5));
    const int64_t punches = count("ONETIM");
    const QString good = home + "good" + site.backupSuffix();
    ASSERT_TRUE(backupDatabase(site, good, Overwrite::Refuse).ok());

    const QString text = home + "notes" + site.backupSuffix();
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("attendance notes, not a database\n").repeated(200));
    }
    const QString truncated = home + "truncated" + site.backupSuffix();
    ASSERT_TRUE(QFile::copy(good, truncated));
    // Keeps two thirds of a good backup: the header is intact but the content breaks off, which
    // must be reported as damage.
    truncateFile(truncated, QFileInfo(good).size() * 2 / 3);

    const QString newer = home + "newer" + site.backupSuffix();
    db->execute("UPDATE VerRecord SET Ver=?", {data::text("99.0.0.0")});
    ASSERT_TRUE(backupDatabase(site, newer, Overwrite::Refuse).ok());
    db->execute("UPDATE VerRecord SET Ver=?", {data::text(data::programVersion())});

    // A separate site whose VerRecord and EMPLOYEE tables are dropped stands for another program's
    // database; a backup of it is otherwise well formed.
    const Site plain = otherSite("plain");
    {
        auto c = data::openDatabase(plain.target);
        c->exec("DROP TABLE IF EXISTS VerRecord");
        c->exec("DROP TABLE EMPLOYEE");
    }
    const QString foreign = home + "foreign" + site.backupSuffix();
    ASSERT_TRUE(backupDatabase(plain, foreign, Overwrite::Refuse).ok());

    struct Case {
        const char* what;
        QString file;
        const char* reason;
    };
    // Each case pairs a file with the language key its refusal message must contain. A missing
    // file is refused with the same key as a text file.
    const Case cases[] = {
        {"a text file", text, "NotHoralogBackup"},
        {"a truncated backup", truncated, "BackupDamaged"},
        {"a backup of a newer version", newer, "BackupNewerVersion"},
        {"another program's database", foreign, "NotHoralogBackup"},
        {"a file that does not exist", home + "missing.db", "NotHoralogBackup"},
    };
    db.reset();
    // Each refusal must leave the punches as they were, and no automatic backup may be made,
    // because the check happens before anything is replaced.
    for (const Case& c : cases) {
        const Result r = restoreDatabase(site, c.file);
        EXPECT_EQ(r.status, Status::Refused) << c.what;
        EXPECT_TRUE(r.message.contains(texts::gloRs(QString::fromLatin1(c.reason))))
            << c.what << ": " << r.fullText().toStdString();
        EXPECT_TRUE(r.message.contains(unchangedText())) << c.what;
        EXPECT_TRUE(r.safetyBackup.isEmpty()) << c.what;
        EXPECT_EQ(count("ONETIM"), punches) << c.what;
        db.reset();
    }
    // Nothing was replaced, so nothing needed saving.
    EXPECT_TRUE(QDir(site.backupFolder()).entryList({QStringLiteral("BeforeRestore*")}, QDir::Files).isEmpty());
    if (!isPg()) {
        EXPECT_EQ(data::sqliteCheckFile(site.target.sqlitePath).integrity, "ok");
    }
    // The good one is taken.
    EXPECT_TRUE(restoreDatabase(site, good).ok());
    EXPECT_EQ(count("ONETIM"), punches);
}

TEST_P(Maintenance, RestoreTakesAnOlderVersionWhichTheNextOpeningUpgrades)
{
    db->execute("UPDATE VerRecord SET Ver=?", {data::text("0.9.0.0")});
    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 2));
    const QString old = home + "old" + site.backupSuffix();
    ASSERT_TRUE(backupDatabase(site, old, Overwrite::Refuse).ok());
    db->execute("UPDATE VerRecord SET Ver=?", {data::text(data::programVersion())});
    db->execute("DELETE FROM ONETIM");
    db.reset();

    QString version;
    // checkBackupFile accepts the older copy and reports the version stored in it through the out
    // parameter.
    ASSERT_TRUE(checkBackupFile(site, old, &version).ok());
    EXPECT_EQ(version, QStringLiteral("0.9.0.0"));
    ASSERT_TRUE(restoreDatabase(site, old).ok());
    auto c = open();
    EXPECT_EQ(data::PrepareDatabase(*c), "upgraded");
    EXPECT_EQ(data::databaseVersion(*c), std::string(data::programVersion()));
    // 8 = 2 days × 2 employees × 2 punches, the rows of the backup rather than the emptied table.
    EXPECT_EQ(count("ONETIM"), 8);
}

TEST_P(Maintenance, RestoreIsRefusedWhileAnotherProgramHoldsTheHomeFolder)
{
    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 1));
    const QString copy = home + "copy" + site.backupSuffix();
    ASSERT_TRUE(backupDatabase(site, copy, Overwrite::Refuse).ok());
    // Removing the daily results makes a successful restore visible: one day for two employees
    // brings DAYREP back to 2.
    db->execute("DELETE FROM DAYREP");
    db.reset();

    // Another program: a lock of its own on the lock file.
    const int other = ::open((home + kProgramLockFile).toLocal8Bit().constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    // The holder never lets go, so the restore waits no longer than this short time and then
    // reports Busy.
    site.stepAsideWaitMs = 300; // a program that does not step aside
    const Result busy = restoreDatabase(site, copy);
    EXPECT_EQ(busy.status, Status::Busy);
    EXPECT_TRUE(busy.message.contains(texts::gloRs(QStringLiteral("DatabaseInUse"))));
    EXPECT_TRUE(busy.message.contains(unchangedText()));
    // DAYREP is still empty, so the busy restore replaced nothing.
    EXPECT_EQ(count("DAYREP"), 0);
    db.reset();

    // This process's own shared lock does not stand in the way.
    ::close(other);
    // A running program's own shared lock, taken by this process, lets its restore go ahead.
    ASSERT_TRUE(holdSharedLock(home));
    EXPECT_TRUE(restoreDatabase(site, copy).ok());
    EXPECT_EQ(count("DAYREP"), 2);
    // While a restore holds the folder, a new program is kept out.
    {
        // While a restore holds the exclusive lock, a newly opened descriptor can't take even a
        // shared lock without blocking, so a program starting up is kept out.
        ExclusiveLock restoring(home);
        ASSERT_TRUE(restoring.acquired());
        const int late = ::open((home + kProgramLockFile).toLocal8Bit().constData(), O_RDWR);
        EXPECT_NE(::flock(late, LOCK_SH | LOCK_NB), 0);
        ::close(late);
    }
    // Releases the shared lock this process took, so the lock file is left free after the test.
    releaseSharedLock(home);
}

TEST_P(Maintenance, FailedServerRestoreLeavesTheDatabaseAsItWas)
{
    if (!isPg())
        GTEST_SKIP() << "a server restore that fails half-way";
    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 3));
    // Deleting E1's punches after the backup makes the live count differ from the copy, so a
    // partial restore would show in the counts.
    const QString copy = home + "copy.bak";
    ASSERT_TRUE(backupDatabase(site, copy, Overwrite::Refuse).ok());
    db->execute("DELETE FROM ONETIM WHERE ONEEMP='E1'");
    const int64_t before = count("ONETIM");
    // A view of the site's own keeps pg_restore from dropping the table.
    db->exec("CREATE VIEW punch_view AS SELECT * FROM onetim");
    db.reset();
    const Result r = restoreDatabase(site, copy);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(r.message.contains(unchangedText()));
    EXPECT_FALSE(r.detail.isEmpty());
    // Both the punches and the six daily results (3 days × 2 employees) are unchanged, so the
    // whole failed restore was undone, not just the failing table.
    EXPECT_EQ(count("ONETIM"), before);
    EXPECT_EQ(count("DAYREP"), 6);
}

TEST_P(Maintenance, InitialisationNeedsOkInAnyLetterCase)
{
    struct Case {
        const char* typed;
        bool proceeds;
    };
    // Only the letters o and k, in any case and with nothing else, count as confirmation. A space,
    // an empty text or a trailing "!" are refused.
    const Case cases[] = {{"O K", false}, {"", false}, {"OK!", false}, {"ok", true}, {"Ok", true}};
    for (const Case& c : cases)
        EXPECT_EQ(initialisationConfirmed(QString::fromUtf8(c.typed)), c.proceeds) << c.typed;

    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 2));
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','生产部')");
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPNAM,EMPDEP) VALUES ('1001','00000001','张三','01')");
    // Users, rules and the stored statements are counted before initialisation, because it must
    // leave these tables untouched.
    const int64_t users = count("USERS");
    const int64_t rules = count("RULE");
    const int64_t statements = count("sql");
    for (const char* typed : {"O K", ""}) {
        const Result r = initialiseSystem(site, *db, QString::fromUtf8(typed));
        EXPECT_EQ(r.status, Status::Refused) << typed;
        EXPECT_EQ(count("EMPLOYEE"), 1) << typed;
        EXPECT_EQ(count("ONETIM"), 8) << typed;
    }
    // The refused attempts made no backup: the backup folder is either missing or empty.
    EXPECT_FALSE(QDir(site.backupFolder()).exists() && !QDir(site.backupFolder()).isEmpty());

    const Result r = initialiseSystem(site, *db, QStringLiteral("ok"));
    ASSERT_TRUE(r.ok()) << r.fullText().toStdString();
    // Initialisation empties the staff, attendance, shift and device tables but keeps the version
    // current.
    for (const char* table : {"EMPLOYEE", "DEPT", "ONETIM", "MULTIM", "DAYREP", "CLASS", "SECTION", "DEVICE"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("USERS"), users);
    EXPECT_EQ(count("RULE"), rules);
    EXPECT_EQ(count("sql"), statements);
    EXPECT_EQ(data::databaseVersion(*db), std::string(data::programVersion()));
    // The data as they were went to the automatic backup, named in the message.
    ASSERT_TRUE(QFileInfo::exists(r.safetyBackup));
    EXPECT_TRUE(r.message.contains(r.safetyBackup));
    db.reset();
    ASSERT_TRUE(restoreDatabase(site, r.safetyBackup).ok());
    EXPECT_EQ(count("EMPLOYEE"), 1);
    EXPECT_EQ(count("ONETIM"), 8);
}

TEST_P(Maintenance, PurgeRemovesOnlyTheChosenRowsOfTheRange)
{
    addAttendance(*db, QDate(2024, 3, 1), QDate(2024, 3, 10));
    // BETWEEN includes both ends, so this matches 3, 4 and 5 March.
    auto within = [](const char* column) { return std::string(column) + " BETWEEN '2024-03-03' AND '2024-03-05'"; };

    // Index 1: the daily results of 3..5 March, both days included.
    Result r = purgeHistory(site, *db, PurgeData::DailyResults, QDate(2024, 3, 3), QDate(2024, 3, 5));
    ASSERT_TRUE(r.ok()) << r.fullText().toStdString();
    // 6 rows = 3 days × 2 employees. DAYREP falls from 20 to 14, while the neighbouring days 2 and
    // 6 March keep their two rows each.
    EXPECT_EQ(r.rows, 6);
    EXPECT_EQ(count("DAYREP"), 14);
    EXPECT_EQ(count("DAYREP", within("DAYDAT")), 0);
    EXPECT_EQ(count("DAYREP", "DAYDAT='2024-03-02'"), 2);
    EXPECT_EQ(count("DAYREP", "DAYDAT='2024-03-06'"), 2);
    EXPECT_EQ(count("ONETIM"), 40);
    EXPECT_EQ(count("MULTIM"), 20);
    EXPECT_TRUE(QFileInfo::exists(r.safetyBackup));

    // Index 0: the punches and their day punches.
    r = purgeHistory(site, *db, PurgeData::Punches, QDate(2024, 3, 3), QDate(2024, 3, 5));
    ASSERT_TRUE(r.ok()) << r.fullText().toStdString();
    // The punch purge counts both tables: 12 punches (3 days × 2 employees × 2) and 6 day punches.
    // This leaves 28 and 14 rows, and the daily results stay at 14.
    EXPECT_EQ(r.rows, 12 + 6);
    EXPECT_EQ(count("ONETIM"), 28);
    EXPECT_EQ(count("MULTIM"), 14);
    EXPECT_EQ(count("ONETIM", within("ONEDAT")), 0);
    EXPECT_EQ(count("MULTIM", within("MULDAT")), 0);
    EXPECT_EQ(count("DAYREP"), 14);

    // A range that ends before it begins is refused.
    r = purgeHistory(site, *db, PurgeData::Punches, QDate(2024, 3, 9), QDate(2024, 3, 1));
    EXPECT_EQ(r.status, Status::Refused);
    EXPECT_EQ(count("ONETIM"), 28);
}

TEST_P(Maintenance, ExitBackupsOfOneMonthShareTheirNameAndTheLastOneWins)
{
    addAttendance(*db, QDate(2024, 5, 1), QDate(2024, 5, 1));
    const Result first = backupOnExit(site, QDate(2024, 5, 3));
    ASSERT_TRUE(first.ok()) << first.fullText().toStdString();
    // The exit backup is named by the year and month of the given date, so 3 May goes to 202405 in
    // the backup folder.
    EXPECT_EQ(first.file, site.backupFolder() + "202405" + site.backupSuffix());
    addAttendance(*db, QDate(2024, 5, 2), QDate(2024, 5, 2));
    const Result second = backupOnExit(site, QDate(2024, 5, 28));
    ASSERT_TRUE(second.ok()) << second.fullText().toStdString();
    // A later date in the same month writes the same file again, and 1 June starts 202406.
    EXPECT_EQ(second.file, first.file);
    EXPECT_EQ(backupOnExit(site, QDate(2024, 6, 1)).file, site.backupFolder() + "202406" + site.backupSuffix());
    EXPECT_TRUE(partFiles(site.backupFolder()).isEmpty());

    db->execute("DELETE FROM ONETIM");
    db.reset();
    ASSERT_TRUE(restoreDatabase(site, second.file).ok());
    // 8 punches are two days' worth (1 and 2 May), so the file holds the second, later backup.
    EXPECT_EQ(count("ONETIM"), 8);
}

TEST_P(Maintenance, AnExistingBackupIsReplacedOnlyWhenAsked)
{
    const QString file = home + "mine" + site.backupSuffix();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const Result refused = backupDatabase(site, file, Overwrite::Refuse);
    // With Refuse, an existing file is reported as TargetExists and its bytes stay "keep me".
    EXPECT_EQ(refused.status, Status::TargetExists);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    }
    const Result replaced = backupDatabase(site, file, Overwrite::Replace);
    ASSERT_TRUE(replaced.ok()) << replaced.fullText().toStdString();
    EXPECT_TRUE(checkBackupFile(site, file).ok());
    // A stale part file of a backup that was killed does not block the next.
    QFile stale(file + ".part-999999");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(backupDatabase(site, file, Overwrite::Replace).ok());
    EXPECT_FALSE(QFileInfo::exists(file + ".part-999999"));
    // Names: the manual backup carries the minute, the suffix is added once.
    EXPECT_EQ(manualBackupName(site, QDateTime(QDate(2026, 12, 12), QTime(15, 40))),
        site.backupFolder() + "Data.202612121540" + site.backupSuffix());
    EXPECT_EQ(withBackupSuffix(site, "x"), "x" + site.backupSuffix());
    // The suffix is added only when the name doesn't already end with it.
    EXPECT_EQ(withBackupSuffix(site, "x" + site.backupSuffix()), "x" + site.backupSuffix());
}

TEST_P(Maintenance, CompactionAfterAPurgeGivesTheSpaceBack)
{
    // A whole year for 20 employees is 14,600 punches, enough for the freed space to show after
    // the purge.
    addAttendance(*db, QDate(2023, 1, 1), QDate(2023, 12, 31), 20);
    auto size = [&]() -> int64_t {
        if (!isPg())
            return QFileInfo(QString::fromStdString(site.target.sqlitePath)).size();
        // For PostgreSQL, the size is the total relation size of the two purged tables, not of the
        // whole database.
        auto st = db->query("SELECT pg_total_relation_size('onetim') + pg_total_relation_size('dayrep')");
        st->next();
        return st->toInt(0);
    };
    if (!isPg())
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const int64_t full = size();
    ASSERT_TRUE(purgeHistory(site, *db, PurgeData::Punches, QDate(2023, 1, 1), QDate(2023, 12, 31)).ok());
    ASSERT_TRUE(purgeHistory(site, *db, PurgeData::DailyResults, QDate(2023, 1, 1), QDate(2023, 12, 31)).ok());
    const Result r = compactDatabase(site);
    ASSERT_TRUE(r.ok()) << r.fullText().toStdString();
    // After the purge and compaction, the measured size must drop below a third of the full size.
    EXPECT_LT(size(), full / 3) << "before " << full;
    EXPECT_EQ(count("ONETIM"), 0);
    EXPECT_GT(count("USERS"), 0);
}

TEST_P(Maintenance, FactoryRulesPutTheDeliveredSettingsBack)
{
    // Changes delivered values in a rule, two DEFINE items and a shift. The factory restore must
    // put each back, including the columns left unchanged here.
    db->exec("UPDATE RULE SET RULREP=99, RULPSJ=1, RULNAM='x' WHERE RULEID='001'");
    db->exec("UPDATE DEFINE SET DEFUNI='H', DEFMIN=7 WHERE DEFNAM='DAYLAT'");
    db->exec("UPDATE DEFINE SET DEFUNI='M', DEFMIN=7 WHERE DEFNAM='DAYC05'");
    db->exec("UPDATE CLASS SET CLANAM='x', CLAPSJ=100 WHERE CLASID='001'");
    const Result r = restoreFactoryRules(*db);
    ASSERT_TRUE(r.ok()) << r.fullText().toStdString();
    EXPECT_EQ(r.message, texts::gloRs(QStringLiteral("RestoreDefaultSettingSuccess")));
    auto rule = db->query("SELECT RULREP,RULPSJ,RULLA1,RULRVA,RULCZC,RULREC,RULNAM FROM RULE WHERE RULEID='001'");
    ASSERT_TRUE(rule->next());
    // RULREP returns from 99 to its delivered 5.
    EXPECT_EQ(rule->toInt(0), 5);
    EXPECT_EQ(rule->toInt(1), 30);
    EXPECT_EQ(rule->toInt(2), 5);
    EXPECT_EQ(rule->toInt(3), 120);
    EXPECT_TRUE(rule->toBool(4));
    EXPECT_FALSE(rule->toBool(5));
    EXPECT_EQ(rule->text(6), "默认规则");
    auto item = [&](const char* name) {
        auto st = db->query("SELECT DEFUNI, DEFMIN FROM DEFINE WHERE DEFNAM=?", {data::text(name)});
        EXPECT_TRUE(st->next()) << name;
        return std::make_pair(st->text(0), st->toDouble(1));
    };
    // Both items are compared with their delivered unit and amount, whatever unit the update had
    // set.
    EXPECT_EQ(item("DAYLAT"), std::make_pair(std::string("M"), 1.0));
    EXPECT_EQ(item("DAYC05"), std::make_pair(std::string("H"), 60.0));
    auto shift = db->query("SELECT CLANAM, CLAPSJ FROM CLASS WHERE CLASID='001'");
    ASSERT_TRUE(shift->next());
    EXPECT_EQ(shift->text(0), "正常班");
    EXPECT_EQ(shift->toInt(1), 1440);
}

TEST(MaintenanceVersions, CompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
        bool valid;
    };
    const Case cases[] = {
        {"8.0.1.79", "8.0.1.100", -1, true},
        {"1.0.0.1", "1.0.0.1", 0, true},
        {"1.0", "1.0.0.0", 0, true},
        {"2.0.0.0", "1.9.9.9", 1, true},
        {"", "1.0.0.1", -1, false},
        {"1.x", "1.0", 1, false},
    };
    for (const Case& c : cases) {
        bool valid = false;
        const int order = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b), &valid);
        EXPECT_EQ(valid, c.valid) << c.a << " " << c.b;
        // For invalid input only the flag is checked; the order returned then isn't compared.
        if (c.valid) {
            EXPECT_EQ(order, c.order) << c.a << " " << c.b;
        }
    }
}
