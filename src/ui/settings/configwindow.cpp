/*
 * Builds the system settings dialog from the in-memory configuration, previews skins live and, on
 * confirm, writes the settings back and restarts the program. The constructor fills one tab of
 * controls from factory().configuration(). Unless the save right is held, it then disables every
 * editable control and the confirm button. confirm() copies the controls into a copy of that
 * configuration and writes it through the application's config files. Only when the writes succeed
 * does it replace the in-memory configuration, accept and restart. done() reapplies the stored
 * skin on every non-accepted close, which undoes a preview.
 */
#include "ui/settings/configwindow.h"

#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/messages.h"
#include "ui/base/restart.h"
#include "ui/base/skins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace horalog::ui {

TFSysConfig::TFSysConfig(QWidget* parent)
    : TFBaseForm(QStringLiteral("FSysConfig"), 24, parent)
{
    setWindowTitle(QStringLiteral("系统初始化"));
    auto* l = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("tbsSysRunParamSetting"));
    auto* form = new QFormLayout(page);
    form->setContentsMargins(20, 18, 20, 18);
    form->setVerticalSpacing(12);
    // The controls show the stored values read here once, not defaults.
    const settings::Configuration& cfg = ui::factory().configuration();

    auto* lblSkin = new QLabel(texts::gloRs(QStringLiteral("SkinSetting")), page);
    lblSkin->setObjectName(QStringLiteral("lblSkinSetting"));
    m_skin = new QComboBox(page);
    m_skin->setObjectName(QStringLiteral("cbSkin"));
    for (int i = 0; i < ui::kSkinCount; ++i)
        m_skin->addItem(ui::skinName(i));
    // qBound keeps an out-of-range stored index from leaving the box empty: with a count of 5, a
    // stored 9 shows skin 4 and a stored -1 shows skin 0.
    m_skin->setCurrentIndex(qBound(0, cfg.SkinIndex, ui::kSkinCount - 1));
    form->addRow(lblSkin, m_skin);

    // The language of the texts (config.ini Lang) and of the names read from
    // the database (sys.ini Language); the names of the languages are their
    // own. Another language configured by hand stays on offer.
    auto* lblLanguage = new QLabel(texts::gloRs(QStringLiteral("Language")), page);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    m_language = new QComboBox(page);
    m_language->setObjectName(QStringLiteral("cbLanguage"));
    m_language->addItem(QStringLiteral("简体中文"), QStringLiteral("CHS"));
    m_language->addItem(QStringLiteral("繁體中文"), QStringLiteral("CHT"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("EN"));
    // The stored code is trimmed and upper-cased before the lookup, so "en " finds the EN entry,
    // and an empty Lang falls back to CHS.
    const QString lang = cfg.Lang.trimmed().toUpper();
    int langIndex = m_language->findData(lang.isEmpty() ? QStringLiteral("CHS") : lang);
    // An unknown code such as "jp" gets its own entry, labelled and keyed with the trimmed stored
    // text, so confirming without touching the box keeps it.
    if (langIndex < 0) {
        m_language->addItem(cfg.Lang.trimmed(), cfg.Lang.trimmed());
        langIndex = m_language->count() - 1;
    }
    m_language->setCurrentIndex(langIndex);
    form->addRow(lblLanguage, m_language);

    m_defaultClass = new QCheckBox(texts::gloRs(QStringLiteral("IsOpenDefaultShiftSetting")), page);
    m_defaultClass->setObjectName(QStringLiteral("ckDefaultClass"));
    // Only the stored value 1 ticks the box; any other number shows unticked and is saved back as
    // 0.
    m_defaultClass->setChecked(cfg.DefaultClass == 1);
    form->addRow(m_defaultClass);
    m_defaultRest = new QCheckBox(texts::gloRs(QStringLiteral("IsOpenDefaultRestSetting")), page);
    m_defaultRest->setObjectName(QStringLiteral("ckDefaultRest"));
    m_defaultRest->setChecked(cfg.DefaultRest == 1);
    form->addRow(m_defaultRest);
    m_customReport = new QCheckBox(QStringLiteral("是否启用自定义考勤报表"), page);
    m_customReport->setObjectName(QStringLiteral("ckCustomReport"));
    m_customReport->setChecked(cfg.OpenCustomReport);
    // The option is visible only when the configured text language is CHS, ignoring case; while
    // hidden it still keeps and saves its stored value.
    m_customReport->setVisible(cfg.Lang.compare(QLatin1String("CHS"), Qt::CaseInsensitive) == 0);
    form->addRow(m_customReport);

    auto* lblFont = new QLabel(texts::gloRs(QStringLiteral("DefaultFont")), page);
    lblFont->setObjectName(QStringLiteral("lblDefaultFont"));
    m_font = new QFontComboBox(page);
    m_font->setObjectName(QStringLiteral("cbFont"));
    if (!cfg.FontName.isEmpty())
        m_font->setCurrentFont(QFont(cfg.FontName));
    form->addRow(lblFont, m_font);
    // The font row is built but hidden, so the font box keeps whatever cfg.FontName selected.
    lblFont->hide();
    m_font->hide();

    tabs->addTab(page, texts::gloRs(QStringLiteral("SysRunParamSetting")));
    l->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(texts::gloRs(QStringLiteral("Confirm")), this);
    m_ok->setObjectName(QStringLiteral("btnConfirm"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(texts::gloRs(QStringLiteral("Cancel")), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    l->addLayout(buttons);

    // The connection is made after the box was filled and set, so building the window does not
    // apply a skin; every later change does, as a preview.
    connect(m_skin, &QComboBox::currentIndexChanged, this, [](int i) { ui::applySkin(i); });
    connect(m_ok, &QPushButton::clicked, this, &TFSysConfig::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &TFSysConfig::cancel);
    // The settings follow the save right of the window's group, which is
    // what "确定" needs, rather than the add/modify/delete rights of data
    // windows.
    markRightsExempt(page);
    finishSetup();
    // Read after finishSetup(). The cancel button is left out of the list, so a user without the
    // save right can still leave.
    const bool mayChange = mayWrite(access::Right::Save);
    for (QWidget* w : {static_cast<QWidget*>(m_skin), static_cast<QWidget*>(m_language),
             static_cast<QWidget*>(m_defaultClass), static_cast<QWidget*>(m_defaultRest),
             static_cast<QWidget*>(m_customReport), static_cast<QWidget*>(m_font), static_cast<QWidget*>(m_ok)})
        w->setEnabled(mayChange);
    resize(440, 320);
}

void TFSysConfig::cancel()
{
    closeWindow();
}

void TFSysConfig::done(int r)
{
    // However the window goes without "确定" ("取消", Esc, the title bar),
    // the previewed skin gives way to the configured one.
    if (r != QDialog::Accepted)
        ui::applySkin(ui::factory().configuration().SkinIndex);
    TFBaseForm::done(r);
}

QString TFSysConfig::chosenLanguage() const
{
    // Returns the item data, not the visible label; for a hand-configured entry that is the
    // trimmed stored text.
    return m_language->currentData().toString();
}

void TFSysConfig::confirm()
{
    // Checked again because confirm() is public and can run without the button being clicked.
    if (!mayWrite(access::Right::Save))
        return;
    // A copy, so a failed write leaves the in-memory configuration as it was.
    settings::Configuration cfg = ui::factory().configuration();
    cfg.SkinIndex = m_skin->currentIndex();
    cfg.DefaultClass = m_defaultClass->isChecked() ? 1 : 0;
    cfg.DefaultRest = m_defaultRest->isChecked() ? 1 : 0;
    cfg.OpenCustomReport = m_customReport->isChecked();
    // With the font row hidden, the family is written only when a font name is already stored, so
    // an empty FontName stays empty.
    if (m_font->isVisible() || !cfg.FontName.isEmpty())
        cfg.FontName = m_font->currentFont().family();
    const QString lang = chosenLanguage();
    // Only the stored side is trimmed and the comparison ignores case, so a stored "chs " against
    // CHS is no change and skips the extra ini writes.
    const bool languageChanged = lang.compare(cfg.Lang.trimmed(), Qt::CaseInsensitive) != 0;
    cfg.Lang = lang;
    const settings::AppConfig& files = ui::factory().config();
    bool written = files.saveConfigurationWindow(cfg);
    // The two ini writes run only after the main save succeeded; the && stops at the first failing
    // write and leaves written false.
    if (written && languageChanged) {
        // The texts and the database names speak the same language.
        written = settings::IniFile(files.filePath(QString::fromLatin1(settings::kConfigIni)))
                      .writeString(QStringLiteral("login"), QStringLiteral("Lang"), lang)
            && settings::IniFile(files.filePath(QString::fromLatin1(settings::kSysIni)))
                   .writeString(QStringLiteral("Login"), QStringLiteral("Language"), lang);
    }
    if (!written) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("Save")), texts::gloRs(QStringLiteral("Failure"))), this);
        return;
    }
    // The shared configuration is replaced only after every write succeeded; accept() then closes
    // with Accepted, so done() keeps the chosen skin before the restart.
    ui::factory().configuration() = cfg;
    accept();
    ui::RestartApplication(parentWidget());
}

} // namespace horalog::ui
