#pragma once
// Operators (table USERS) as the login window, the rights window and the
// password change use them (the login's period: data/period.h).
//
// USEPAS holds a salted hash (data/passwordhash.h), never the password; a
// stored text that is not a hash never verifies. Every function works on the
// caller's connection and throws DbError when the database fails; the rules
// of the administrator account come back as UserError values, never as
// dialogs.

#include "data/connection.h"
#include "settings/appconfig.h"

#include <QString>

#include <optional>
#include <vector>

namespace horalog::data {

struct UserRecord {
    int64_t id = 0; // USERID; 0 for a row not yet stored
    QString name; // USENAM
    QString passwordHash; // USEPAS
    QString rights; // USEPOW
};

// Stored statement 64: every operator in USERID order.
std::vector<UserRecord> listUsers(Connection& c);

// The login check: the typed password matches the operator's hash (letter
// case does not matter) or is the universal password of sys.ini.
bool passwordAccepted(const UserRecord& user, const QString& typed, const settings::AppConfig& config);

// The administrator account: its name, trimmed and upper-cased, is "ADMIN".
bool isAdministrator(const QString& userName);

// Stored statement 143: a new password for a user, stored as its hash.
void setUserPassword(Connection& c, const QString& userName, const QString& newPassword, int iterations = 120000);

// What the rights window refuses.
enum class UserError {
    None,
    AdminRenamed, // "管理员用户名不能被修改"
    AdminDeleted, // "不能删除管理员"
    EmptyName, // a user needs a name
    DuplicateName, // the name is taken
    PasswordMissing, // a new user needs a password
};

// Saving one row of the rights window.
//   original: the row as stored (id 0 for a new row)
//   edited:   name as typed now; rights are taken from treeRights
//   treeRights: the string built from the check tree
//   adminConfirmed: the operator pressed F1 in this window (the administrator's
//                   rights are only changed then)
//   newPassword: set a new password (empty: keep the stored one)
// Returns the refusal, or None after the row was written.
UserError saveUser(Connection& c, const UserRecord& original, const QString& editedName, const QString& treeRights,
    bool adminConfirmed, const QString& newPassword, int hashIterations = 120000);

// Deletes a user; refuses the administrator.
UserError deleteUser(Connection& c, const UserRecord& user);

// The "GloRs_" key of a refusal's message.
const char* userErrorTextKey(UserError e);

} // namespace horalog::data
