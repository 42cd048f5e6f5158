// Work on the open database: initialisation, purge of history, compaction
// and the factory rules.
#include "maintenance/maintenance.h"

#include "data/maintenancetables.h"
#include "data/statements.h"
#include "texts/language.h"

namespace horalog::maintenance {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// Builds a message from two text keys, e.g. ("DbCompress", "Failure"), through texts::joinTexts.
QString joined(const char* a, const char* b)
{
    return texts::joinTexts(t(a), t(b));
}

void step(const Progress& p, const QString& what)
{
    if (p.step)
        p.step(what);
}

data::Date toDate(const QDate& d)
{
    return data::Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Starts with a newline so it can be appended to a message as a line of its own.
QString safetyLine(const QString& file)
{
    return QStringLiteral("\n") + t("SafetyBackupAt") + QStringLiteral(": ") + file;
}

} // namespace

bool initialisationConfirmed(const QString& typed)
{
    // "ok", "Ok" and "OK" are all accepted; surrounding spaces are not trimmed, so " OK" is
    // refused.
    return typed.toUpper() == QLatin1String("OK");
}

Result compactDatabase(const Site& site, const Progress& progress)
{
    step(progress, texts::joinTexts(t("Doing"), t("DbCompress")));
    Result r;
    try {
        // A connection of its own, closed when it leaves scope; the caller's connections are not
        // used.
        auto c = data::openDatabase(site.target);
        data::compactFully(*c);
    } catch (const data::DbError& e) {
        r.status = Status::Failed;
        r.message = joined("DbCompress", "Failure") + QStringLiteral("\n") + t("DatabaseUnchanged");
        r.detail = QString::fromStdString(e.message());
        return r;
    }
    r.status = Status::Done;
    r.message = joined("DbCompress", "Success");
    return r;
}

Result initialiseSystem(const Site& site, data::Connection& db, const QString& confirmation, const Progress& progress)
{
    Result r;
    // A wrong confirmation is refused before the automatic backup, so no backup file is made for
    // it.
    if (!initialisationConfirmed(confirmation)) {
        r.status = Status::Refused;
        r.message = t("InputOkConfirm");
        return r;
    }
    // Nothing is deleted unless this backup succeeds; the backup's file is named in the result.
    const Result saved = automaticBackup(site, QStringLiteral("Initialise"), progress);
    if (!saved.ok()) {
        r.status = Status::Failed;
        r.message = joined("SysInitialization", "Failure") + QStringLiteral("\n") + t("AutoBackupFailed");
        // The backup's detail is passed on when it has one; otherwise its message is.
        r.detail = saved.detail.isEmpty() ? saved.message : saved.detail;
        return r;
    }
    r.safetyBackup = saved.file;
    step(progress, texts::joinTexts(t("Doing"), t("SysInitialization")));
    // Users, periods, rules, statistic items, codes, statements and the
    // version keep their rows.
    std::vector<std::string> tables
        = {"[CLASS]", "[SECTION]", "[WeekShift]", "[Finger]", "[COMPANY]", "[DAYREP]", "[DEPT]", "[EMPLOYEE]",
            "[HOLIDAY]", "[LEAVE]", "[MEMO]", "[MONREP]", "[ONETIM]", "[MULTIM]", "[SECTION]", "[SHIFT]", "[DEVICE]"};
    try {
        // DRPREM is cleared only when the table exists in this database.
        if (db.tableExists("DRPREM"))
            tables.push_back("[DRPREM]");
        data::StoredStatements statements(db);
        // All deletes run in one transaction, committed only after the last one. A DbError before
        // tx.commit() leaves it uncommitted, and the result reports the database unchanged.
        data::Transaction tx(db);
        // rows sums the counts that statement 82 returns for each table.
        for (const auto& table : tables)
            r.rows += statements.execute(data::Stmt::DeleteAllRows, {data::text(table)});
        tx.commit();
    } catch (const data::DbError& e) {
        r.status = Status::Failed;
        r.message = joined("SysInitialization", "Failure") + QStringLiteral("\n") + t("DatabaseUnchanged")
            + safetyLine(saved.file);
        r.detail = QString::fromStdString(e.message());
        return r;
    }
    r.status = Status::Done;
    r.message = joined("SysInitialization", "Success") + safetyLine(saved.file);
    return r;
}

Result purgeHistory(const Site& site, data::Connection& db, PurgeData what, const QDate& from, const QDate& to,
    const Progress& progress)
{
    Result r;
    // Invalid dates or from after to are refused before any backup. from equal to to is allowed
    // and purges that one day.
    if (!from.isValid() || !to.isValid() || from > to) {
        r.status = Status::Refused;
        r.message = t("BeginDateMoreThanEnd");
        return r;
    }
    const Result saved = automaticBackup(site, QStringLiteral("Purge"), progress);
    if (!saved.ok()) {
        r.status = Status::Failed;
        r.message = joined("Del", "Failure") + QStringLiteral("\n") + t("AutoBackupFailed");
        r.detail = saved.detail.isEmpty() ? saved.message : saved.detail;
        return r;
    }
    r.safetyBackup = saved.file;
    step(progress, texts::joinTexts(t("Doing"), t("Del")));
    struct Target {
        const char* table;
        const char* column;
    };
    std::vector<Target> targets;
    // Punches clear two tables by their own date columns, ONETIM by ONEDAT and MULTIM by MULDAT,
    // in the same transaction.
    if (what == PurgeData::Punches)
        targets = {{"ONETIM", "ONEDAT"}, {"MULTIM", "MULDAT"}};
    else
        targets = {{"DAYREP", "DAYDAT"}};
    try {
        data::StoredStatements statements(db);
        data::Transaction tx(db);
        for (const auto& target : targets)
            r.rows += statements.execute(data::Stmt::DeleteRowsInDateRange,
                {data::text(target.table), data::text(target.column), data::Value(toDate(from)),
                    data::Value(toDate(to))});
        tx.commit();
    } catch (const data::DbError& e) {
        r.status = Status::Failed;
        r.message = joined("Del", "Failure") + QStringLiteral("\n") + t("DatabaseUnchanged") + safetyLine(saved.file);
        r.detail = QString::fromStdString(e.message());
        return r;
    }
    r.status = Status::Done;
    r.message = joined("Del", "Success") + safetyLine(saved.file);
    return r;
}

Result restoreFactoryRules(data::Connection& db, const data::UpgradeOptions& upgrade)
{
    Result r;
    try {
        // Unlike initialisation and purge, no automatic backup is made first. A DbError from
        // either the upgrade or the reset answers Failed.
        data::RunUpgrade(db, upgrade);
        // The rule and shift names are passed in the operator's language.
        data::resetDefaultRules(db, t("FactoryRuleName").toStdString(), t("FactoryShiftName").toStdString());
    } catch (const data::DbError& e) {
        r.status = Status::Failed;
        r.message = joined("DefaultSetting", "Failure");
        r.detail = QString::fromStdString(e.message());
        return r;
    }
    r.status = Status::Done;
    r.message = t("RestoreDefaultSettingSuccess");
    return r;
}

} // namespace horalog::maintenance
