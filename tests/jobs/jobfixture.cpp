/*
 * Gives each job test a prepared database with the January 2024 period and three departments. It
 * also sets up a logger writing into a fresh folder of the test's own and offers helpers to add
 * employees and read back today's operation log.
 */
#include "jobfixture.h"

#include "data/upgrade.h"
#include "settings/filelog.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace horalog::jobs::test {

void JobTest::SetUp()
{
    DbTest::SetUp();
    // Nothing else is set up when DbTest gave no connection.
    if (!db)
        return;
    data::PrepareDatabase(*db);
    period = data::Period::ensure(*db, "202401");
    db->execute("INSERT INTO DEPT (DEPTID,DEPNAM) VALUES ('01','总部'),('0101','生产部'),('1001','仓库')");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and database parameter keep runs apart, and the old folder is removed so the
    // log holds only this run.
    home = data::test::testFolder() + "/home_" + info->name() + "_" + GetParam();
    QDir(QString::fromStdString(home)).removeRecursively();
    QDir().mkpath(QString::fromStdString(home));
    settings::setLogger(std::make_shared<settings::TFileLog>(QString::fromStdString(home) + QLatin1Char('/')));
}

void JobTest::addEmployee(const std::string& id, const std::string& card, const std::string& dept, engine::Date entry,
    engine::Date leave, const std::string& spare)
{
    // An empty spare card and an invalid leave date are stored as NULL.
    db->execute("INSERT INTO EMPLOYEE (EMPLID,EMPCAR,EMPSPA,EMPNAM,EMPDEP,EMPENT,EMPLEA,EMPATT,EMPCLA,EMPRES) "
                "VALUES (?,?,?,?,?,?,?,'001','001','73')",
        {data::text(id), data::text(card), spare.empty() ? data::Value(data::Null{}) : data::text(spare),
            data::text("名" + id), data::text(dept), entry,
            leave.valid() ? data::Value(leave) : data::Value(data::Null{})});
}

QString JobTest::operationLog() const
{
    // Returns an empty string when today's log file cannot be opened.
    QFile f(QString::fromStdString(home) + QStringLiteral("/Log/")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("/Log.Txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace horalog::jobs::test
