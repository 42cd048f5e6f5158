#include "ui/settings/configwindow.h"

#include "texts/language.h"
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
    const settings::Configuration& cfg = ui::factory().configuration();

    auto* lblSkin = new QLabel(texts::gloRs(QStringLiteral("SkinSetting")), page);
    lblSkin->setObjectName(QStringLiteral("lblSkinSetting"));
    m_skin = new QComboBox(page);
    m_skin->setObjectName(QStringLiteral("cbSkin"));
    for (int i = 0; i < ui::kSkinCount; ++i)
        m_skin->addItem(ui::skinName(i));
    m_skin->setCurrentIndex(qBound(0, cfg.SkinIndex, ui::kSkinCount - 1));
    form->addRow(lblSkin, m_skin);

    m_defaultClass = new QCheckBox(texts::gloRs(QStringLiteral("IsOpenDefaultShiftSetting")), page);
    m_defaultClass->setObjectName(QStringLiteral("ckDefaultClass"));
    m_defaultClass->setChecked(cfg.DefaultClass == 1);
    form->addRow(m_defaultClass);
    m_defaultRest = new QCheckBox(texts::gloRs(QStringLiteral("IsOpenDefaultRestSetting")), page);
    m_defaultRest->setObjectName(QStringLiteral("ckDefaultRest"));
    m_defaultRest->setChecked(cfg.DefaultRest == 1);
    form->addRow(m_defaultRest);
    m_customReport = new QCheckBox(QStringLiteral("是否启用自定义考勤报表"), page);
    m_customReport->setObjectName(QStringLiteral("ckCustomReport"));
    m_customReport->setChecked(cfg.OpenCustomReport);
    m_customReport->setVisible(cfg.Lang.compare(QLatin1String("CHS"), Qt::CaseInsensitive) == 0);
    form->addRow(m_customReport);

    auto* lblFont = new QLabel(texts::gloRs(QStringLiteral("DefaultFont")), page);
    lblFont->setObjectName(QStringLiteral("lblDefaultFont"));
    m_font = new QFontComboBox(page);
    m_font->setObjectName(QStringLiteral("cbFont"));
    if (!cfg.FontName.isEmpty())
        m_font->setCurrentFont(QFont(cfg.FontName));
    form->addRow(lblFont, m_font);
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

    connect(m_skin, &QComboBox::currentIndexChanged, this, [](int i) { ui::applySkin(i); });
    connect(m_ok, &QPushButton::clicked, this, &TFSysConfig::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &TFSysConfig::cancel);
    finishSetup();
    m_ok->setEnabled(mayWrite(access::Right::Save));
    resize(440, 300);
}

void TFSysConfig::cancel()
{
    ui::applySkin(ui::factory().configuration().SkinIndex);
    closeWindow();
}

void TFSysConfig::confirm()
{
    if (!mayWrite(access::Right::Save))
        return;
    settings::Configuration cfg = ui::factory().configuration();
    cfg.SkinIndex = m_skin->currentIndex();
    cfg.DefaultClass = m_defaultClass->isChecked() ? 1 : 0;
    cfg.DefaultRest = m_defaultRest->isChecked() ? 1 : 0;
    cfg.OpenCustomReport = m_customReport->isChecked();
    if (m_font->isVisible() || !cfg.FontName.isEmpty())
        cfg.FontName = m_font->currentFont().family();
    if (!ui::factory().config().saveConfigurationWindow(cfg)) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("Save")), texts::gloRs(QStringLiteral("Failure"))), this);
        return;
    }
    ui::factory().configuration() = cfg;
    accept();
    ui::RestartApplication(parentWidget());
}

} // namespace horalog::ui
