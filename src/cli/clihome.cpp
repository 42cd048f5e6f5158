/*
 * Holds the plumbing that horalog-cli commands share: parsing options into CommandArgs, finding
 * the operator name, writing lines to stdout and stderr, and the CliHome of one home folder. A
 * CliHome resolves its folder and reads its configuration when it is built. ensureFolder must run
 * before the log can name an operator, because it creates the folder and installs the file log.
 * database() opens the connection lazily and only once. It then prepares the database with the
 * options from upgradeOptions and keeps the outcome for preparation().
 */
#include "clihome.h"

#include "data/upgrade.h"
#include "settings/filelog.h"
#include "settings/homefolder.h"
#include "texts/language.h"

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace horalog::cli {

QString CommandArgs::get(const char* key) const
{
    auto it = values.find(QString::fromLatin1(key));
    // An absent key answers an empty QString. When a key repeats, the last value wins, so --device
    // 3 --device 5 gives 5.
    return it == values.end() || it->second.isEmpty() ? QString() : it->second.back();
}

QStringList CommandArgs::all(const char* key) const
{
    auto it = values.find(QString::fromLatin1(key));
    return it == values.end() ? QStringList() : it->second;
}

CommandArgs parseCommandArgs(const QStringList& args, const QStringList& withValue, const QStringList& flags)
{
    CommandArgs a;
    for (int i = 0; i < args.size(); ++i) {
        const QString& s = args[i];
        // Anything that does not start with -- is positional, including a lone - or a negative
        // number.
        if (!s.startsWith(QLatin1String("--"))) {
            a.positional << s;
            continue;
        }
        const QString key = s.mid(2);
        if (flags.contains(key)) {
            a.flags << key;
        } else if (withValue.contains(key) && i + 1 < args.size()) {
            a.values[key] << args[++i];
        } else {
            // Parsing stops at the first bad option. Whatever was gathered before it is kept, but
            // the callers shown test error first.
            a.error = withValue.contains(key) ? QStringLiteral("%1 needs a value").arg(s)
                                              : QStringLiteral("Unknown option %1").arg(s);
            return a;
        }
    }
    return a;
}

QString operatorName(const CommandArgs& args)
{
    if (args.has("operator"))
        return args.get("operator");
    // Without --operator, the login name of the real user id is used. USER from the environment is
    // used only when the password database has no entry for that id.
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    // stdout is flushed after every line, so a reader of a pipe gets each line at once.
    std::fflush(stdout);
}

CliHome::CliHome(const QString& homeOption)
    : m_appFolder(settings::resolveAppFolder(homeOption))
    , m_config(m_appFolder)
{
}

bool CliHome::ensureFolder()
{
    QString error;
    if (!settings::ensureHomeFolder(m_appFolder, &error)) {
        printError(QStringLiteral("Cannot prepare the home folder %1: %2").arg(m_appFolder, error));
        return false;
    }
    // setOperator does nothing until this point is reached, because m_log is still null before it.
    m_log = std::make_shared<settings::TFileLog>(m_appFolder);
    settings::setLogger(m_log);
    return true;
}

void CliHome::setOperator(const QString& name)
{
    if (m_log)
        m_log->setUserName(name);
}

data::Connection& CliHome::database()
{
    // The connection is opened once per CliHome. Later calls return it without preparing the
    // database again.
    if (m_db)
        return *m_db;
    const data::DatabaseTarget t = target();
    try {
        m_db = data::openDatabase(t);
    } catch (const data::DbError& e) {
        settings::logger()->WriteLog(QStringLiteral("数据库"), QString::fromStdString(e.what()));
        // m_db stays null after a failed open, so a later call tries to open again. The rethrow
        // lets each command map the error to its own exit code.
        throw;
    }
    // Preparation runs only after a successful open. Its answer ("created", "upgraded" or
    // "current") is kept for preparation().
    m_preparation = data::PrepareDatabase(*m_db, upgradeOptions());
    return *m_db;
}

data::UpgradeOptions CliHome::upgradeOptions()
{
    data::UpgradeOptions options;
    // The callback captures this, so the options must not be used after the CliHome is gone.
    options.versionWritten = [this](const std::string& v) { m_config.saveSysUpdatedVer(QString::fromStdString(v)); };
    // The leave types are named in the home folder's language.
    auto language = std::make_shared<const texts::TResourceManger>(m_appFolder);
    // The captured shared_ptr keeps the language resources alive as long as any copy of the
    // callback exists.
    options.languageText
        = [language](const std::string& key) { return language->text(QString::fromStdString(key)).toStdString(); };
    return options;
}

} // namespace horalog::cli
