/*
 * Tests the user-account and leave-name functions of the data layer against a freshly created
 * database for each test parameter registered by HORALOG_DB_TEST_SUITE. The tests cover the
 * delivered administrator, password checks against stored hashes, the rules that protect the
 * administrator, and creating, renaming, re-passwording and deleting other users. They also cover
 * how leave-type names land in BASE and DEFINE. SetUp builds the schema before every test, find
 * reads users back through listUsers, and home gives AppConfig a scratch folder.
 */
#include "dbfixture.h"

#include "access/passwordhash.h"
#include "access/rights.h"
#include "data/content.h"
#include "data/languagedb.h"
#include "data/upgrade.h"
#include "data/users.h"
#include "settings/appconfig.h"
#include "settings/inifile.h"

#include <QDir>

using namespace horalog::data;
using namespace horalog::access;
using namespace horalog::settings;
using namespace horalog::data::test;

namespace {

constexpr int kFast = 1000; // hash work factor for users made by the tests

class UsersTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped parameter returns before CreateDatabase, since it may leave no usable db to
        // build on.
        if (IsSkipped())
            return;
        CreateDatabase(*db);
    }
    UserRecord find(const QString& name)
    {
        // Linear scan with an exact, case-sensitive name match; when nothing matches, the default
        // record is returned, whose id the tests read as 0 for "no such user".
        for (const UserRecord& u : listUsers(*db))
            if (u.name == name)
                return u;
        return {};
    }
    QString home()
    {
        const QString dir = QString::fromStdString(testFolder()) + "/users_home/";
        // mkpath also creates missing parents and succeeds if the folder exists, so repeated calls
        // in one test are harmless.
        QDir().mkpath(dir);
        return dir;
    }
};

} // namespace

TEST_P(UsersTest, AdministratorIsDeliveredWithAHashAndAllRights)
{
    const UserRecord admin = find("admin");
    ASSERT_NE(admin.id, 0);
    EXPECT_TRUE(PasswordHash::isHash(admin.passwordHash));
    // Counts the '1' flags among the first kRightsLength characters; a count equal to
    // kRightsLength means every right is set.
    EXPECT_EQ(admin.rights.left(kRightsLength).count('1'), kRightsLength);
}

TEST_P(UsersTest, PasswordCheck)
{
    const AppConfig config(home());
    const UserRecord admin = find("admin");
    struct Case {
        const char* typed;
        bool ok;
    };
    // The accepted cases show that case is ignored, but a trailing space or an empty entry is
    // refused.
    const Case cases[] = {{"admin", true}, {"ADMIN", true}, {"Admin", true}, {"admin ", false}, {"", false},
        {"wrong", false}, {"314159", true}};
    for (const Case& c : cases)
        EXPECT_EQ(passwordAccepted(admin, c.typed, config), c.ok) << c.typed;
    // A clear-text password in USEPAS never verifies.
    UserRecord legacy = admin;
    // A plain-text value in place of the hash, as older rows may hold.
    legacy.passwordHash = "admin";
    EXPECT_FALSE(passwordAccepted(legacy, "admin", config));
}

TEST_P(UsersTest, AdministratorRules)
{
    const UserRecord admin = find("admin");
    QString none(kRightsLength, '0');
    // The bool argument would allow a rights change, yet the rename is refused first and the
    // record keeps its name and id.
    EXPECT_EQ(saveUser(*db, admin, "root", none, true, {}, kFast), UserError::AdminRenamed);
    EXPECT_EQ(find("admin").id, admin.id);
    EXPECT_EQ(deleteUser(*db, admin), UserError::AdminDeleted);
    UserRecord spaced = admin;
    spaced.name = " Admin ";
    // Surrounding spaces and a different case still identify the administrator, so the name is
    // compared trimmed and case-insensitively.
    EXPECT_EQ(deleteUser(*db, spaced), UserError::AdminDeleted);

    // Without F1 the administrator keeps its rights; with it they change.
    EXPECT_EQ(saveUser(*db, admin, "admin", none, false, {}, kFast), UserError::None);
    EXPECT_EQ(find("admin").rights, admin.rights);
    EXPECT_EQ(saveUser(*db, admin, "admin", none, true, {}, kFast), UserError::None);
    // With the flag set, the all-'0' string replaces the administrator's full rights.
    EXPECT_EQ(find("admin").rights, none);
}

TEST_P(UsersTest, OtherUsers)
{
    QString rights(kRightsLength, '0');
    // A single right, at index 102, so the saved rights can be told apart from allRights later.
    rights[102] = '1';
    // A new user (default record) must bring a password; a whitespace-only name is reported as
    // EmptyName, so names are trimmed.
    EXPECT_EQ(saveUser(*db, {}, "clerk", rights, false, {}, kFast), UserError::PasswordMissing);
    EXPECT_EQ(saveUser(*db, {}, "  ", rights, false, "pw", kFast), UserError::EmptyName);
    EXPECT_EQ(saveUser(*db, {}, "clerk", rights, false, "Secret", kFast), UserError::None);
    // "CLERK" clashes with "clerk": duplicate names are found without regard to case.
    EXPECT_EQ(saveUser(*db, {}, "CLERK", rights, false, "x", kFast), UserError::DuplicateName);
    UserRecord clerk = find("clerk");
    EXPECT_EQ(clerk.rights, rights);
    // Saved as "Secret" but verified as "secret", so the password is case-folded before hashing;
    // the next line checks that the typed text is not kept in the hash.
    EXPECT_TRUE(PasswordHash::verifyPassword("secret", clerk.passwordHash));
    EXPECT_FALSE(clerk.passwordHash.contains("Secret"));

    // Renaming keeps the password; a new one replaces it.
    EXPECT_EQ(saveUser(*db, clerk, "clerk2", allRights(), false, {}, kFast), UserError::None);
    clerk = find("clerk2");
    EXPECT_EQ(clerk.rights, allRights());
    EXPECT_TRUE(PasswordHash::verifyPassword("secret", clerk.passwordHash));
    setUserPassword(*db, "clerk2", "other", kFast);
    // "OTHER" verifies against the hash of "other", the same case folding as for saveUser.
    EXPECT_TRUE(PasswordHash::verifyPassword("OTHER", find("clerk2").passwordHash));
    EXPECT_EQ(deleteUser(*db, find("clerk2")), UserError::None);
    EXPECT_EQ(find("clerk2").id, 0);
}

TEST_P(UsersTest, LeaveTypeNamesReachBaseAndDefine)
{
    // The id "lv03" is stored as BASEID 'Lv03', and its number 03 names the DEFINE row DAYC03.
    saveLeaveTypeName(*db, "lv03", "带薪年假", "CHS");
    // ident quotes the table name in the way the current backend's dialect requires.
    auto st = db->query("SELECT BASCHS FROM " + db->dialect().ident("BASE") + " WHERE BASMOD='LEAV' AND BASEID='Lv03'");
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->text(0), "带薪年假");
    st = db->query("SELECT DEFCHS,DEFENG FROM " + db->dialect().ident("DEFINE") + " WHERE DEFNAM='DAYC03'");
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->text(0), "带薪年假");
    // Writing the CHS name leaves DEFENG at its existing English text.
    EXPECT_EQ(st->text(1), "Annual Leave");
    saveLeaveTypeName(*db, "lv03", "Paid leave", "EN");
    st = db->query("SELECT DEFENG FROM " + db->dialect().ident("DEFINE") + " WHERE DEFNAM='DAYC03'");
    ASSERT_TRUE(st->next());
    EXPECT_EQ(st->text(0), "Paid leave");
    // An empty language maps to the CHT column, and "DE" maps to the English column.
    EXPECT_EQ(defineNameColumn(""), QStringLiteral("DEFCHT"));
    EXPECT_EQ(defineNameColumn("CHT"), QStringLiteral("DEFCHT"));
    EXPECT_EQ(defineNameColumn("DE"), QStringLiteral("DEFENG"));
}

HORALOG_DB_TEST_SUITE(UsersTest);
