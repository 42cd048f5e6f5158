#pragma once
// Language texts: the built-in simplified-Chinese texts under their "GloRs_"
// keys, replaced at start-up from the language file of config.ini's Lang, and
// the table from component names (windows, buttons, labels, actions, grid
// columns) to the text each one shows.
//
// TResourceManger is created once at start-up and reached through
// resources(); it is read-only after loading, so any thread may read it. A
// missing or broken language file leaves the built-in texts in force and is
// never reported. Applying the texts to widgets is the ui library's job
// (ui/applytexts.h); this class only answers texts.

#include "settings/appconfig.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace horalog::texts {

class TResourceManger {
public:
    // Built-in texts only (no language file): what every test and tool gets
    // before LoadLanguage.
    TResourceManger();

    // LoadLanguage: reads config.ini [login] Lang, CharSet and FontName of the
    // home folder, then the language file's section Client.
    explicit TResourceManger(const QString& appFolder);
    void LoadLanguage(const QString& appFolder);

    // The text of a "GloRs_" key as the program shows it, "#" kept; empty for
    // an unknown key. text("Failure") and text("GloRs_Failure") are the same.
    QString text(const QString& key) const;
    // The built-in text of a key, whatever the language file says.
    static QString builtInText(const QString& key);

    // The text registered for a component name (upper-cased, trimmed),
    // every "#" a line break ("#" at the very end adds nothing); empty when
    // the name is not registered.
    QString TextByName(const QString& name) const;
    bool hasName(const QString& name) const;

    // AppFolder + "Grid.ini".
    QString LayoutFile() const { return m_layoutFile; }
    // The language file in use (it need not exist).
    QString languageFile() const { return m_languageFile; }

    const QString& lang() const { return m_lang; }
    int charSet() const { return m_charSet; }
    QString fontName() const { return m_fontName; }
    bool customVersion() const { return m_customVersion; }
    bool isChinese() const;

    // Writes key=text into the language file's section Client (the leave-type
    // names window); false when the file cannot be written. The texts in
    // memory stay as loaded until the program restarts.
    bool writeClientText(const QString& key, const QString& text) const;

    // AppFolder + "Lang/" + lang + "/" + lang + ".ini" for "CHS", "CHT" and
    // "EN"; AppFolder + "Lang/Lang/Lang.ini" for any other language.
    static QString languageFileName(const QString& appFolder, const QString& lang);

private:
    void buildNameTable();

    QHash<QString, QString> m_texts; // upper-cased key -> text
    QHash<QString, QString> m_names; // upper-cased name -> text
    QString m_lang = QStringLiteral("CHS");
    int m_charSet = 1;
    QString m_fontName;
    bool m_customVersion = false;
    QString m_layoutFile;
    QString m_languageFile;
};

// Joins two texts into one message ("数据分析" + "成功"): nothing between
// Chinese texts, one space where both sides are Latin letters or digits.
QString joinTexts(const QString& a, const QString& b);
// "#" as a line break.
QString expandLineBreaks(const QString& text);

// The program's text manager; before setResources() one with the built-in
// texts only. Never null.
std::shared_ptr<const TResourceManger> resources();
void setResources(std::shared_ptr<const TResourceManger> manager);
// Shortcut for resources()->text(key): gloRs("Failure").
QString gloRs(const QString& key);
// The name of a weekday in the operator's language, 1 Monday … 7 Sunday
// (Qt's dayOfWeek()); empty outside that range.
QString weekdayName(int dayOfWeek);

} // namespace horalog::texts
