#pragma once
// Schema creation and upgrade. Every step only adds what is missing or writes
// what is already there again, so running the upgrade twice changes nothing.
// The whole upgrade runs in one transaction: a failure leaves the database as
// it was, and the next start tries again.

#include "data/connection.h"

#include <functional>
#include <string>

namespace horalog::data {

// The program version, four numbers joined by ".".
const char* programVersion();

struct UpgradeOptions {
    std::string version = programVersion();
    // The text of a language key ("GloRs_AffairsLeave") in the site's
    // language: the names the leave types are given. Unset, or an empty
    // answer: the built-in simplified-Chinese name.
    std::function<std::string(const std::string& key)> languageText;
    // Called with the version when the upgrade is done (config.ini
    // [login] SysUpdatedVer).
    std::function<void(const std::string&)> versionWritten;
};

// True when VerRecord holds the program version. Creates VerRecord when it is
// missing (and answers false).
bool CheckDatabaseVersion(Connection& c, const std::string& version = programVersion());

// The upgrade routine. Throws DbError when a step fails (nothing is kept then).
void RunUpgrade(Connection& c, const UpgradeOptions& options = {});

// Creates a new database: the delivered tables, the delivered content and the
// upgrade. Throws DbError when the database already holds Horalog tables.
void CreateDatabase(Connection& c, const UpgradeOptions& options = {});

// Creates a database when it holds no Horalog tables, upgrades it when its
// version differs. Answers what it did: "created", "upgraded" or "current".
std::string PrepareDatabase(Connection& c, const UpgradeOptions& options = {});

} // namespace horalog::data
