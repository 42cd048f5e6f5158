/*
 * Keeps the program's texts in two hash tables: key to text, filled first from the built-in data
 * and then overlaid from the language file's Client section, and component name to text, built
 * from the first table. LoadLanguage must finish the key table before buildNameTable runs, because
 * names resolve through the loaded texts. One shared, read-only manager sits behind a mutex:
 * resources() creates a built-in-only one on first use and setResources() swaps it. A caller keeps
 * its own shared_ptr, so a swap never frees a manager still being read.
 */
#include "texts/language.h"

#include "settings/inifile.h"
#include "texts/languagetexts.h"

#include <QMutex>

namespace horalog::texts {

namespace {

// Trims, upper-cases and adds "GLORS_" unless the key already starts with "GLORS_" or "CLORS_": "
// Failure " becomes "GLORS_FAILURE" and "clors_x" becomes "CLORS_X". The tables are keyed
// upper-case, so any spelling of a key finds the same entry.
QString normKey(const QString& key)
{
    QString k = key.trimmed().toUpper();
    if (!k.startsWith(QLatin1String("GLORS_")) && !k.startsWith(QLatin1String("CLORS_")))
        k.prepend(QLatin1String("GLORS_"));
    return k;
}

const QHash<QString, QString>& builtInTable()
{
    // Built once on first call, thread-safely by the language's rule for function-local statics. A
    // key listed twice keeps its later text, since QHash::insert replaces.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const BuiltInText& e : builtInTexts())
            t.insert(QString::fromLatin1(e.key).toUpper(), QString::fromUtf8(e.text));
        return t;
    }();
    return table;
}

bool isLatinWordChar(QChar c)
{
    // Characters from U+2E80 up never count, so Chinese characters are never word characters.
    // Besides letters and digits, '!' and '.' count.
    return c.unicode() < 0x2E80 && (c.isLetterOrNumber() || c == QLatin1Char('!') || c == QLatin1Char('.'));
}

QMutex g_lock;
std::shared_ptr<const TResourceManger> g_manager;

} // namespace

// Leaves m_languageFile and m_layoutFile empty, so writeClientText() answers false.
TResourceManger::TResourceManger()
{
    m_texts = builtInTable();
    m_fontName = QStringLiteral("宋体");
    buildNameTable();
}

TResourceManger::TResourceManger(const QString& appFolder)
{
    LoadLanguage(appFolder);
}

void TResourceManger::LoadLanguage(const QString& appFolder)
{
    m_texts = builtInTable();
    const settings::Configuration cfg = settings::AppConfig(appFolder).LoadConfiguration();
    // A blank Lang falls back to "CHS".
    m_lang = cfg.Lang.trimmed().isEmpty() ? QStringLiteral("CHS") : cfg.Lang.trimmed();
    m_charSet = cfg.CharSet;
    m_fontName = cfg.FontName;
    // The fixed font applies only when the language is CHS and config.ini gives no font name.
    if (m_fontName.isEmpty() && m_lang.compare(QLatin1String("CHS"), Qt::CaseInsensitive) == 0)
        m_fontName = QStringLiteral("宋体");
    m_customVersion = cfg.CustomVersion;

    m_languageFile = languageFileName(appFolder, m_lang);
    const settings::IniFile file(m_languageFile);
    for (const auto& [key, value] : file.readSection(QStringLiteral("Client"))) {
        const QString k = key.trimmed().toUpper();
        // Only registered keys are replaced; a stray key cannot add texts.
        auto it = m_texts.find(k);
        // Keys that are not built in are skipped, and empty values keep the built-in text.
        if (it != m_texts.end() && !value.isEmpty())
            it.value() = value;
    }
    // Rebuilt after the overlay so that names show the loaded language.
    buildNameTable();
    m_layoutFile = settings::AppConfig(appFolder).filePath(QString::fromLatin1(settings::kGridIni));
}

void TResourceManger::buildNameTable()
{
    m_names.clear();
    for (const ComponentText& e : componentTexts()) {
        const QString name = QString::fromLatin1(e.name).toUpper();
        // The first registration of a name wins. A name whose key is not built in maps to an empty
        // text.
        if (!m_names.contains(name))
            m_names.insert(name, m_texts.value(QString::fromLatin1(e.key).toUpper()));
    }
}

QString TResourceManger::text(const QString& key) const
{
    return m_texts.value(normKey(key));
}

QString TResourceManger::builtInText(const QString& key)
{
    return builtInTable().value(normKey(key));
}

QString TResourceManger::TextByName(const QString& name) const
{
    return expandLineBreaks(m_names.value(name.trimmed().toUpper()));
}

bool TResourceManger::hasName(const QString& name) const
{
    return m_names.contains(name.trimmed().toUpper());
}

bool TResourceManger::isChinese() const
{
    return m_lang.compare(QLatin1String("CHS"), Qt::CaseInsensitive) == 0
        || m_lang.compare(QLatin1String("CHT"), Qt::CaseInsensitive) == 0;
}

bool TResourceManger::writeClientText(const QString& key, const QString& text) const
{
    if (m_languageFile.isEmpty())
        return false;
    settings::IniFile file(m_languageFile);
    return file.writeString(QStringLiteral("Client"), key, text);
}

// For example, ("app", "en") gives "app/Lang/EN/EN.ini", while "jp" gives
// "app/Lang/Lang/Lang.ini".
QString TResourceManger::languageFileName(const QString& appFolder, const QString& lang)
{
    QString folder = appFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString l = lang.trimmed().toUpper();
    if (l == QLatin1String("CHS") || l == QLatin1String("CHT") || l == QLatin1String("EN"))
        return folder + QStringLiteral("Lang/%1/%1.ini").arg(l);
    return folder + QStringLiteral("Lang/Lang/Lang.ini");
}

QString expandLineBreaks(const QString& text)
{
    QString t = text;
    // A "#" that ends the text would only add an empty line.
    if (t.endsWith(QLatin1Char('#')))
        t.chop(1);
    // "A#B#" becomes "A\nB".
    t.replace(QLatin1Char('#'), QLatin1Char('\n'));
    return t;
}

QString joinTexts(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a + b;
    // "Error" + "42" gives "Error 42", but "Error:" + "42" stays "Error:42" because ':' is not a
    // word character.
    if (isLatinWordChar(a.back()) && isLatinWordChar(b.front()))
        return a + QLatin1Char(' ') + b;
    return a + b;
}

std::shared_ptr<const TResourceManger> resources()
{
    QMutexLocker lock(&g_lock);
    if (!g_manager)
        g_manager = std::make_shared<TResourceManger>();
    return g_manager;
}

void setResources(std::shared_ptr<const TResourceManger> manager)
{
    QMutexLocker lock(&g_lock);
    g_manager = std::move(manager);
}

QString gloRs(const QString& key)
{
    return resources()->text(key);
}

QString weekdayName(int dayOfWeek)
{
    // "Thusday" is the delivered key of Tuesday.
    static const char* const kKeys[] = {"Monday", "Thusday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Guards the array index.
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return gloRs(QString::fromLatin1(kKeys[dayOfWeek - 1]));
}

} // namespace horalog::texts
