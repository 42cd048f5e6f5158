/*
 * Reads and writes the settings kept as INI files in the application's home folder through
 * IniFile, and creates those files with delivered contents when they are missing. AppConfig holds
 * the normalised home folder and opens a new IniFile for each call rather than keeping one open.
 * The sys file holds the login choices, the PostgreSQL settings that are turned into a libpq
 * connection string, the universal password hash and the alternate data file name. The config file
 * holds layout and display options. ensureHomeFolder creates any missing file and leaves existing
 * ones as they are.
 */
#include "settings/appconfig.h"

#include "settings/homefolder.h"
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace horalog::settings {

namespace {

const QString kLoginSection = QStringLiteral("login");
const QString kSysLogin = QStringLiteral("Login");
const QString kPgSection = QStringLiteral("PostgreSQL");
const QString kSecurity = QStringLiteral("Security");
const QString kUniversalHashKey = QStringLiteral("UniversalPasswordHash");
const QString kAlternateFileKey = QStringLiteral("AlternateDataFile");

// Quotes a value for a libpq keyword=value string. Backslashes are doubled before quotes are
// escaped, so the backslash added for a quote is not doubled again: O'Br\x becomes 'O\'Br\\x'.
QString quoteConnValue(const QString& value)
{
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

// A blank or whitespace-only entry counts as missing; otherwise the trimmed text is used.
QString nonEmpty(const QString& value, const QString& fallback)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Built from a default-constructed Configuration, so a fresh file holds the same values
// LoadConfiguration falls back to; booleans are written as 1 or 0.
QByteArray defaultConfigIni()
{
    const Configuration c;
    QString text = QStringLiteral("[login]\n");
    text += QStringLiteral("SkinIndex=%1\n").arg(c.SkinIndex);
    text += QStringLiteral("MultiSheet=%1\n").arg(c.MultiSheet);
    text += QStringLiteral("DefaultClass=%1\n").arg(c.DefaultClass);
    text += QStringLiteral("DefaultRest=%1\n").arg(c.DefaultRest);
    text += QStringLiteral("ScreenWidth=%1\n").arg(c.ScreenWidth);
    text += QStringLiteral("ScreenHeight=%1\n").arg(c.ScreenHeight);
    text += QStringLiteral("TopInc=%1\n").arg(c.TopInc);
    text += QStringLiteral("LeftInc=%1\n").arg(c.LeftInc);
    text += QStringLiteral("Lang=%1\n").arg(c.Lang);
    text += QStringLiteral("CharSet=%1\n").arg(c.CharSet);
    text += QStringLiteral("FontName=%1\n").arg(c.FontName);
    text += QStringLiteral("OpenCustomReport=%1\n").arg(c.OpenCustomReport ? 1 : 0);
    text += QStringLiteral("CustomVersion=%1\n").arg(c.CustomVersion ? 1 : 0);
    text += QStringLiteral("SysUpdatedVer=%1\n").arg(c.SysUpdatedVer);
    return text.toUtf8();
}

// The fresh sys file starts with DB=1, empty login entries, the default PostgreSQL settings
// without a password, the hash of the default universal password rather than the password itself,
// and an empty FUNC Report entry.
QByteArray defaultSysIni()
{
    const PgConnectionSettings pg;
    QString text;
    text += QStringLiteral("[Login]\nUserName=\nPeriod=\nLanguage=\nDB=1\n\n");
    text += QStringLiteral("; Server database used when DB=2. Its password is not kept here: libpq reads it\n"
                           "; from ~/.pgpass (or the file named by PGPASSFILE).\n");
    // The three-argument arg fills %3, %4 and %5 in one call; the port goes through the integer
    // overload.
    text += QStringLiteral("[PostgreSQL]\nServer=%1\nPort=%2\nUserID=%3\nDatabase=%4\nAlternateDatabase=%5\n\n")
                .arg(pg.server)
                .arg(pg.port)
                .arg(pg.userId, pg.database, pg.alternateDatabase);
    text += QStringLiteral("[Security]\n%1=%2\n%3=%4\n\n")
                .arg(kUniversalHashKey,
                    access::PasswordHash::hashPassword(QString::fromLatin1(AppConfig::kDefaultUniversalPassword)),
                    kAlternateFileKey, QString::fromLatin1(AppConfig::kDefaultAlternateDataFile));
    text += QStringLiteral("[FUNC]\nReport=\n");
    return text.toUtf8();
}

// Writes a new file in one step and never replaces an existing one: the
// content goes to a temporary file that is then hard-linked under its name,
// which fails when the name is already taken.
bool createFileOnce(const QString& fileName, const QByteArray& content, QString* error)
{
    // An existing file counts as success and is not touched.
    if (QFileInfo::exists(fileName))
        return true;
    const QString folder = QFileInfo(fileName).absolutePath();
    // The temporary file sits in the target folder because a hard link cannot cross file systems;
    // QTemporaryFile removes its own name on destruction, and the linked name remains.
    QTemporaryFile temp(folder + QStringLiteral("/.new-XXXXXX"));
    // A short write or a failed flush skips the link and falls through to exclusive creation.
    if (temp.open() && temp.write(content) == content.size() && temp.flush()) {
        ::fsync(temp.handle());
        // The fsync above puts the content on disk before the name appears. EEXIST means another
        // process created the name after the check above; its file is kept and the call counts as
        // success.
        if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(fileName).constData()) == 0
            || errno == EEXIST)
            return true;
    }
    // File systems without hard links: exclusive creation still never
    // overwrites.
    QFile file(fileName);
    // NewOnly opens only when the name does not yet exist, the same no-overwrite rule as the link.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.write(content) == content.size())
            return true;
        // A partly written file is removed so a later call tries again instead of finding
        // incomplete content.
        file.close();
        file.remove();
    } else if (QFileInfo::exists(fileName)) {
        return true;
    }
    if (error)
        *error = QStringLiteral("cannot create %1: %2").arg(fileName, file.errorString());
    return false;
}

} // namespace

// Builds a libpq keyword=value string with every value quoted. A blank server leaves host out so
// libpq uses its default; port and dbname are always present, and connect_timeout only when
// positive. For example, server "db", port 5432, user "hr" and database "att" give host='db'
// port='5432' user='hr' dbname='att' application_name='horalog'.
QString PgConnectionSettings::connectionString(bool alternate) const
{
    QStringList parts;
    if (!server.trimmed().isEmpty())
        parts << QStringLiteral("host=") + quoteConnValue(server.trimmed());
    parts << QStringLiteral("port=") + quoteConnValue(QString::number(port));
    if (!userId.trimmed().isEmpty())
        parts << QStringLiteral("user=") + quoteConnValue(userId.trimmed());
    parts << QStringLiteral("dbname=") + quoteConnValue(alternate ? alternateDatabase : database);
    if (connectTimeout > 0)
        parts << QStringLiteral("connect_timeout=") + quoteConnValue(QString::number(connectTimeout));
    parts << QStringLiteral("application_name='horalog'");
    return parts.join(u' ');
}

// The folder is normalised once here, and filePath appends names directly to it.
AppConfig::AppConfig(const QString& appFolder)
    : m_appFolder(normaliseAppFolder(appFolder))
{
}

QString AppConfig::filePath(const QString& fileName) const
{
    return m_appFolder + fileName;
}

// Every read passes the default-constructed value as its fallback.
Configuration AppConfig::LoadConfiguration() const
{
    const IniFile ini(filePath(QString::fromLatin1(kConfigIni)));
    Configuration c;
    c.SkinIndex = ini.readInt(kLoginSection, QStringLiteral("SkinIndex"), c.SkinIndex);
    c.MultiSheet = ini.readInt(kLoginSection, QStringLiteral("MultiSheet"), c.MultiSheet);
    c.DefaultClass = ini.readInt(kLoginSection, QStringLiteral("DefaultClass"), c.DefaultClass);
    c.DefaultRest = ini.readInt(kLoginSection, QStringLiteral("DefaultRest"), c.DefaultRest);
    c.ScreenWidth = ini.readInt(kLoginSection, QStringLiteral("ScreenWidth"), c.ScreenWidth);
    c.ScreenHeight = ini.readInt(kLoginSection, QStringLiteral("ScreenHeight"), c.ScreenHeight);
    c.TopInc = ini.readInt(kLoginSection, QStringLiteral("TopInc"), c.TopInc);
    c.LeftInc = ini.readInt(kLoginSection, QStringLiteral("LeftInc"), c.LeftInc);
    c.Lang = ini.readString(kLoginSection, QStringLiteral("Lang"), c.Lang);
    c.CharSet = ini.readInt(kLoginSection, QStringLiteral("CharSet"), c.CharSet);
    c.FontName = ini.readString(kLoginSection, QStringLiteral("FontName"), c.FontName);
    c.OpenCustomReport = ini.readBool(kLoginSection, QStringLiteral("OpenCustomReport"), c.OpenCustomReport);
    c.CustomVersion = ini.readBool(kLoginSection, QStringLiteral("CustomVersion"), c.CustomVersion);
    c.SysUpdatedVer = ini.readString(kLoginSection, QStringLiteral("SysUpdatedVer"), c.SysUpdatedVer);
    return c;
}

// Auto-flush is off so the four values reach the file in one flush, and the result is that
// flush's.
bool AppConfig::SaveScreenLayout(int screenWidth, int screenHeight, int topInc, int leftInc) const
{
    IniFile ini(filePath(QString::fromLatin1(kConfigIni)));
    ini.setAutoFlush(false);
    ini.writeInt(kLoginSection, QStringLiteral("ScreenWidth"), screenWidth);
    ini.writeInt(kLoginSection, QStringLiteral("ScreenHeight"), screenHeight);
    ini.writeInt(kLoginSection, QStringLiteral("TopInc"), topInc);
    ini.writeInt(kLoginSection, QStringLiteral("LeftInc"), leftInc);
    return ini.flush();
}

// Writes only these five values, batched into one flush like SaveScreenLayout.
bool AppConfig::saveConfigurationWindow(const Configuration& c) const
{
    IniFile ini(filePath(QString::fromLatin1(kConfigIni)));
    ini.setAutoFlush(false);
    ini.writeInt(kLoginSection, QStringLiteral("SkinIndex"), c.SkinIndex);
    ini.writeInt(kLoginSection, QStringLiteral("DefaultClass"), c.DefaultClass);
    ini.writeInt(kLoginSection, QStringLiteral("DefaultRest"), c.DefaultRest);
    ini.writeBool(kLoginSection, QStringLiteral("OpenCustomReport"), c.OpenCustomReport);
    ini.writeString(QStringLiteral("Login"), QStringLiteral("FontName"), c.FontName);
    return ini.flush();
}

bool AppConfig::saveSysUpdatedVer(const QString& version) const
{
    IniFile ini(filePath(QString::fromLatin1(kConfigIni)));
    return ini.writeString(kLoginSection, QStringLiteral("SysUpdatedVer"), version);
}

// A reading call that may write: a blank or missing DB entry is set to "1" both in the file and in
// the result, whether or not that write succeeds.
LoginSettings AppConfig::readLoginSettings() const
{
    IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    LoginSettings s;
    s.UserName = ini.readString(kSysLogin, QStringLiteral("UserName"));
    s.Period = ini.readString(kSysLogin, QStringLiteral("Period"));
    s.Language = ini.readString(kSysLogin, QStringLiteral("Language"));
    s.DB = ini.readString(kSysLogin, QStringLiteral("DB")).trimmed();
    if (s.DB.isEmpty()) {
        s.DB = QStringLiteral("1");
        ini.writeString(kSysLogin, QStringLiteral("DB"), s.DB);
    }
    return s;
}

bool AppConfig::writeLoginPeriod(const QString& period) const
{
    IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    return ini.writeString(kSysLogin, QStringLiteral("Period"), period);
}

QString AppConfig::funcReport() const
{
    return IniFile(filePath(QString::fromLatin1(kSysIni))).readString(QStringLiteral("FUNC"), QStringLiteral("Report"));
}

PgConnectionSettings AppConfig::pgConnection() const
{
    // Only these keys are read; a Password key in this or any other section
    // is never looked at.
    const IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    PgConnectionSettings pg;
    pg.server = nonEmpty(ini.readString(kPgSection, QStringLiteral("Server")), pg.server);
    const int port = ini.readInt(kPgSection, QStringLiteral("Port"), pg.port);
    // Ports outside 1..65535 keep the default, e.g. Port=70000 or Port=0.
    if (port >= 1 && port <= 65535)
        pg.port = port;
    pg.userId = nonEmpty(ini.readString(kPgSection, QStringLiteral("UserID")), pg.userId);
    pg.database = nonEmpty(ini.readString(kPgSection, QStringLiteral("Database")), pg.database);
    pg.alternateDatabase
        = nonEmpty(ini.readString(kPgSection, QStringLiteral("AlternateDatabase")), pg.alternateDatabase);
    const int timeout = ini.readInt(kPgSection, QStringLiteral("ConnectTimeout"), pg.connectTimeout);
    // A negative timeout keeps the default; 0 is accepted and then left out of the connection
    // string.
    if (timeout >= 0)
        pg.connectTimeout = timeout;
    return pg;
}

// Each write sits before "&& ok" so it runs even after an earlier failure; the result is false
// when any write or the final flush failed.
bool AppConfig::writePgConnection(const PgConnectionSettings& pg) const
{
    IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    ini.setAutoFlush(false);
    bool ok = ini.writeString(kPgSection, QStringLiteral("Server"), pg.server);
    ok = ini.writeInt(kPgSection, QStringLiteral("Port"), pg.port) && ok;
    ok = ini.writeString(kPgSection, QStringLiteral("UserID"), pg.userId) && ok;
    ok = ini.writeString(kPgSection, QStringLiteral("Database"), pg.database) && ok;
    ok = ini.writeString(kPgSection, QStringLiteral("AlternateDatabase"), pg.alternateDatabase) && ok;
    ok = ini.writeInt(kPgSection, QStringLiteral("ConnectTimeout"), pg.connectTimeout) && ok;
    return ini.flush() && ok;
}

// A present key is returned as stored. Otherwise the default universal password is hashed and
// written, so later calls read the stored value; the hash is returned even if storing it fails.
QString AppConfig::universalPasswordHash() const
{
    IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    if (ini.valueExists(kSecurity, kUniversalHashKey))
        return ini.readString(kSecurity, kUniversalHashKey);
    const QString hash = access::PasswordHash::hashPassword(QString::fromLatin1(kDefaultUniversalPassword));
    ini.writeString(kSecurity, kUniversalHashKey, hash);
    return hash;
}

// The typed text is checked against the stored or newly created hash, never against a stored plain
// password.
bool AppConfig::isUniversalPassword(const QString& typed) const
{
    return access::PasswordHash::verifyPassword(typed, universalPasswordHash());
}

// iterations goes to hashPassword, and the new hash replaces any stored one.
bool AppConfig::setUniversalPassword(const QString& text, int iterations) const
{
    IniFile ini(filePath(QString::fromLatin1(kSysIni)));
    return ini.writeString(kSecurity, kUniversalHashKey, access::PasswordHash::hashPassword(text, iterations));
}

QString AppConfig::alternateDataFile() const
{
    const QString fallback = QString::fromLatin1(kDefaultAlternateDataFile);
    QString name
        = IniFile(filePath(QString::fromLatin1(kSysIni))).readString(kSecurity, kAlternateFileKey, fallback).trimmed();
    // The name must stay a plain file name inside the home folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QChar(0)))
        name = fallback;
    // A rejected name such as "../data.db" or "sub/x" is replaced by the default, so the result is
    // the home folder plus a single name.
    return filePath(name);
}

QString AppConfig::basicMessage(const QString& section, const QString& key) const
{
    return IniFile(filePath(QString::fromLatin1(kBasicMessageIni))).readString(section, key);
}

// An explicit Language in the login settings wins. Chinese in China maps to "CHS" and Chinese in
// Taiwan to an empty string; every other system locale gives "EN", including Chinese in another
// territory.
QString loginLanguage(const LoginSettings& settings, const QLocale& system)
{
    if (!settings.Language.isEmpty())
        return settings.Language;
    if (system.language() == QLocale::Chinese) {
        if (system.territory() == QLocale::China)
            return QStringLiteral("CHS");
        if (system.territory() == QLocale::Taiwan)
            return {};
    }
    return QStringLiteral("EN");
}

// The delivered text of the basic message file; basicMessage reads its entries by section and key,
// and the text is written as UTF-8.
QByteArray deliveredBasicMessages()
{
    return QStringLiteral("[Message]\n"
                          "ConfigError=服务器数据库的连接设置不完整，请检查 sys.ini 中的数据库设置！\n"
                          "ReadConfigError=读取数据库连接设置失败，请检查 sys.ini！\n"
                          "Searching=正在查询数据，请稍候……\n"
                          "EmplSelect=请先选择员工！\n"
                          "DateRangeError=查询日期超出当前考勤期间，请重新选择日期范围！\n"
                          "MessageInfo=提示信息\n"
                          "MessageDel=确定要删除选中的记录吗？\n"
                          "\n"
                          "[Support]\n"
                          "DeleteSqlServerError=无法断开服务器数据库的现有连接，数据恢复将继续进行。\n"
                          "\n"
                          "[Report]\n"
                          "ReportClass=班次一览表\n"
                          "\n"
                          "[Attend]\n"
                          "AttendMonth=考勤月份不能为空！\n"
                          "BeginDate=开始日期不能为空！\n"
                          "EndDate=结束日期不能为空！\n"
                          "\n"
                          "[ReportModule]\n"
                          "TimeFormatNotValid=时间格式不正确，请输入四位数字 HHMM（例如 0805）！\n")
        .toUtf8();
}

// Creates the folder, then each missing file from its delivered content, with the login and grid
// files starting empty. The first failure stops the loop with the error set, and files created
// before it stay in place.
bool ensureHomeFolder(const QString& appFolder, QString* error)
{
    if (!createHomeFolder(appFolder, error))
        return false;
    // AppConfig serves here only to build the file paths.
    const AppConfig config(appFolder);
    struct Delivered {
        const char* name;
        QByteArray (*content)();
    };
    // Capture-free lambdas convert to the plain function pointer that Delivered holds.
    const Delivered files[] = {
        {kConfigIni, &defaultConfigIni},
        {kSysIni, &defaultSysIni},
        {kBasicMessageIni, &deliveredBasicMessages},
        {kLoginIni, [] { return QByteArray(); }},
        {kGridIni, [] { return QByteArray(); }},
    };
    for (const Delivered& file : files) {
        const QString path = config.filePath(QString::fromLatin1(file.name));
        // Checked first so that an existing sys.ini costs no password hash.
        if (QFileInfo::exists(path))
            continue;
        if (!createFileOnce(path, file.content(), error))
            return false;
    }
    return true;
}

} // namespace horalog::settings
