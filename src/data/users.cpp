/*
 * Reads and writes operator rows of USERS on the caller's connection: listing through a stored
 * statement, checking a typed password against the stored hash or the configured universal
 * password, and editing rows under the administrator rules. saveUser runs its checks in a fixed
 * order (administrator rename, empty name, duplicate name) before any write, then inserts a new
 * row or updates an existing one inside a transaction. deleteUser refuses the administrator, and
 * userErrorTextKey turns each refusal into a message key.
 */
#include "data/users.h"

#include "access/passwordhash.h"
#include "access/rights.h"
#include "data/statements.h"

namespace horalog::data {

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// The match ignores letter case on both sides, and only a row whose id differs from exceptId
// counts. So renaming row 5 from "bob" to "BOB" matches only row 5 and is not a duplicate.
bool nameTaken(Connection& c, const QString& name, int64_t exceptId)
{
    auto st = c.query("SELECT USERID FROM USERS WHERE UPPER(USENAM)=UPPER(?)", {text(name.toStdString())});
    while (st->next())
        if (st->toInt(0) != exceptId)
            return true;
    return false;
}

} // namespace

std::vector<UserRecord> listUsers(Connection& c)
{
    StoredStatements ss(c);
    auto st = ss.open(Stmt::Users);
    // Columns are located by name once, so the loop reads by index whatever column order the
    // stored statement returns.
    const int id = st->requireColumn("USERID"), nam = st->requireColumn("USENAM"), pas = st->requireColumn("USEPAS"),
              pow = st->requireColumn("USEPOW");
    std::vector<UserRecord> users;
    while (st->next())
        users.push_back({st->toInt(id), qs(st->text(nam)), qs(st->text(pas)), qs(st->text(pow))});
    return users;
}

bool passwordAccepted(const UserRecord& user, const QString& typed, const settings::AppConfig& config)
{
    if (access::PasswordHash::verifyPassword(typed, user.passwordHash))
        return true;
    // The universal password is tried only after the hash fails, and it is accepted for any user.
    return config.isUniversalPassword(typed);
}

bool isAdministrator(const QString& userName)
{
    return userName.trimmed().toUpper() == QLatin1String("ADMIN");
}

void setUserPassword(Connection& c, const QString& userName, const QString& newPassword, int iterations)
{
    StoredStatements ss(c);
    ss.execute(Stmt::SetUserPassword,
        {text(access::PasswordHash::hashPassword(newPassword, iterations).toStdString()),
            text(userName.toStdString())});
}

UserError saveUser(Connection& c, const UserRecord& original, const QString& editedName, const QString& treeRights,
    bool adminConfirmed, const QString& newPassword, int hashIterations)
{
    const QString name = editedName.trimmed();
    // A new row (id 0) skips this check. The comparison of trimmed names is case-sensitive, so
    // changing the stored "admin" to "ADMIN" is still refused as a rename.
    if (original.id != 0 && isAdministrator(original.name) && name != original.name.trimmed())
        return UserError::AdminRenamed;
    if (name.isEmpty())
        return UserError::EmptyName;
    // The original id is passed so that the row being edited does not collide with its own stored
    // name.
    if (nameTaken(c, name, original.id))
        return UserError::DuplicateName;

    // The administrator keeps all rights unless the operator unlocked them.
    const bool admin = isAdministrator(name);
    QString rights = treeRights;
    // Without confirmation, an existing administrator row keeps its stored rights. A new row named
    // admin gets every right instead of the tree's selection.
    if (admin && !adminConfirmed)
        rights = original.id != 0 ? original.rights : access::allRights();

    // All checks that can refuse the edit have already run before this point, and the writes below
    // are committed together at the end.
    Transaction tx(c);
    if (original.id == 0) {
        if (newPassword.isEmpty())
            return UserError::PasswordMissing;
        c.execute("INSERT INTO USERS (USENAM,USEPAS,USEPOW) VALUES (?,?,?)",
            {text(name.toStdString()),
                text(access::PasswordHash::hashPassword(newPassword, hashIterations).toStdString()),
                text(rights.toStdString())});
    } else {
        // Name and rights are always rewritten, while the hash is replaced only when a new
        // password is given.
        c.execute("UPDATE USERS SET USENAM=?,USEPOW=? WHERE USERID=?",
            {text(name.toStdString()), text(rights.toStdString()), integer(original.id)});
        if (!newPassword.isEmpty())
            c.execute("UPDATE USERS SET USEPAS=? WHERE USERID=?",
                {text(access::PasswordHash::hashPassword(newPassword, hashIterations).toStdString()),
                    integer(original.id)});
    }
    tx.commit();
    return UserError::None;
}

UserError deleteUser(Connection& c, const UserRecord& user)
{
    // The refusal goes by name alone, and any other row is deleted by its id.
    if (isAdministrator(user.name))
        return UserError::AdminDeleted;
    c.execute("DELETE FROM USERS WHERE USERID=?", {integer(user.id)});
    return UserError::None;
}

const char* userErrorTextKey(UserError e)
{
    // EmptyName and PasswordMissing share one key, and None yields an empty text.
    switch (e) {
    case UserError::AdminRenamed:
        return "GloRs_AdminUserNameCannotModified";
    case UserError::AdminDeleted:
        return "GloRs_AdminCannotDeleted";
    case UserError::EmptyName:
        return "GloRs_InputAwoke";
    case UserError::DuplicateName:
        return "GloRs_InputRepeat";
    case UserError::PasswordMissing:
        return "GloRs_InputAwoke";
    case UserError::None:
        break;
    }
    return "";
}

} // namespace horalog::data
