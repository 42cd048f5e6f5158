#pragma once
// The configuration files of the home folder and their defaults.
//
//   config.ini         [login]: the program's behaviour and look (Configuration)
//   sys.ini            [Login]: last user, period, language, database kind (DB)
//                      [PostgreSQL]: server database of DbKind "2" (no password)
//                      [Security]: universal password (hash), alternate data file
//                      [FUNC] Report; [SQL SERVER] is an old section, kept as is
//   BasicMessage.ini   message texts by section and key, delivered with the program
//   Login.ini, Grid.ini  grid layouts of the windows
//
// AppConfig reads and writes these files for one home folder. Reading never
// fails: a missing or broken file or key gives the default. Writers return
// false when the file cannot be written; nothing is shown or logged here.
// Passwords never come from an INI file: a "Password" key in any section is
// ignored. The PostgreSQL password comes from libpq's password file (~/.pgpass
// or the file named by $PGPASSFILE).
//
// Cheap to create; make one where needed. Safe to use from several threads
// when each uses its own object.

#include "access/passwordhash.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace horalog::settings {

inline constexpr char kConfigIni[] = "config.ini";
inline constexpr char kSysIni[] = "sys.ini";
inline constexpr char kBasicMessageIni[] = "BasicMessage.ini";
inline constexpr char kLoginIni[] = "Login.ini";
inline constexpr char kGridIni[] = "Grid.ini";

// config.ini section "login", read once at start-up. The field names are the
// keys of the file.
struct Configuration {
    int SkinIndex = 1; // skin 0..5 ("Skin1".."Skin6")
    int MultiSheet = 1; // non-zero: function windows as tab pages
    int DefaultClass = 1; // 1: a new employee gets shift "001"
    int DefaultRest = 1; // 1: a new employee gets rest-day type "73"
    int ScreenWidth = 0; // screen size at the last label layout
    int ScreenHeight = 0;
    int TopInc = 0; // offsets of the navigation labels
    int LeftInc = 0;
    QString Lang = QStringLiteral("CHS"); // "CHS", "CHT", "EN" or a custom language
    int CharSet = 1; // font character set of the windows
    QString FontName; // empty with Lang "CHS" means "宋体"
    bool OpenCustomReport = false;
    bool CustomVersion = false; // true: main caption without " V" + version
    QString SysUpdatedVer; // program version of the last schema upgrade
};

// sys.ini section "Login".
struct LoginSettings {
    QString UserName;
    QString Period; // "yyyymm"
    QString Language; // empty: derive from the system language (loginLanguage)
    QString DB; // DbKind: "1" SQLite file, "2" PostgreSQL server
};

// sys.ini section "PostgreSQL": the server database of DbKind "2".
struct PgConnectionSettings {
    QString server = QStringLiteral("127.0.0.1"); // host name, address or socket folder
    int port = 5432;
    QString userId = QStringLiteral("horalog");
    QString database = QStringLiteral("horalog");
    // Database opened by the batch connection after a login with the
    // universal password.
    QString alternateDatabase = QStringLiteral("FData");
    int connectTimeout = 10; // seconds

    // libpq connection string without any password; values are quoted.
    // alternate: name alternateDatabase instead of database.
    QString connectionString(bool alternate = false) const;
};

class AppConfig {
public:
    static constexpr char kDefaultUniversalPassword[] = "314159";
    static constexpr char kDefaultAlternateDataFile[] = "FDATA.db";

    // appFolder: AppFolder, with or without the final "/".
    explicit AppConfig(const QString& appFolder);

    const QString& appFolder() const { return m_appFolder; }
    // AppFolder + name.
    QString filePath(const QString& fileName) const;

    // config.ini [login]
    Configuration LoadConfiguration() const;
    // ScreenWidth, ScreenHeight, TopInc, LeftInc of the main window.
    bool SaveScreenLayout(int screenWidth, int screenHeight, int topInc, int leftInc) const;
    // What the configuration window's OK stores: SkinIndex, DefaultClass,
    // DefaultRest, OpenCustomReport and FontName.
    bool saveConfigurationWindow(const Configuration& configuration) const;
    bool saveSysUpdatedVer(const QString& version) const;

    // sys.ini [Login]. An empty or absent DB reads as "1", and "1" is
    // written back to the file.
    LoginSettings readLoginSettings() const;
    bool writeLoginPeriod(const QString& period) const;
    // sys.ini [FUNC] Report.
    QString funcReport() const;

    // sys.ini [PostgreSQL]; absent keys give the defaults, a port that is not
    // a number 1..65535 gives 5432.
    PgConnectionSettings pgConnection() const;
    bool writePgConnection(const PgConnectionSettings& settings) const;

    // sys.ini [Security] UniversalPasswordHash. When the key is absent, the
    // hash of the default universal password is made and written. A value
    // that is not a hash (an empty one included) switches the universal
    // password off: nothing matches it.
    QString universalPasswordHash() const;
    bool isUniversalPassword(const QString& typed) const;
    bool setUniversalPassword(const QString& text, int iterations = access::PasswordHash::kDefaultIterations) const;

    // sys.ini [Security] AlternateDataFile: the SQLite file that the batch
    // connection opens after a login with the universal password. Always a
    // file directly in the home folder; a value naming anything else gives
    // the default "FDATA.db". Returns the absolute path.
    QString alternateDataFile() const;

    // BasicMessage.ini text; empty when absent.
    QString basicMessage(const QString& section, const QString& key) const;

private:
    QString m_appFolder;
};

// Language of the login context when sys.ini [Login] Language is empty:
// simplified Chinese systems give "CHS", traditional Chinese (Taiwan) ones
// leave it empty, any other gives "EN".
QString loginLanguage(const LoginSettings& settings, const QLocale& system = QLocale::system());

// Creates the home folder, its sub-folders and every missing configuration
// file with its defaults (BasicMessage.ini with its delivered texts; Login.ini
// and Grid.ini empty). An existing file is never changed. The database is not
// created here. Returns false with a reason when something cannot be created.
bool ensureHomeFolder(const QString& appFolder, QString* error = nullptr);

// The delivered content of BasicMessage.ini (UTF-8).
QByteArray deliveredBasicMessages();

} // namespace horalog::settings
