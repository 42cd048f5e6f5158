#pragma once
// TFSysConfig ("系统初始化"): skin, language, default shift and rest type for
// new employees, custom report templates and the font. Choosing a skin shows
// it at once; leaving without "确定" ("取消", Esc, the title bar) puts the
// configured skin back; "确定" writes config.ini (a new language also into
// config.ini Lang and sys.ini Language) and restarts the program
// (RestartApplication). Changing anything needs the save right of rights
// group 24.

#include "ui/base/basewindows.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;

namespace horalog::ui {

class TFSysConfig : public TFBaseForm {
    Q_OBJECT
public:
    explicit TFSysConfig(QWidget* parent = nullptr);

    QComboBox* skinCombo() const { return m_skin; }
    QCheckBox* defaultClass() const { return m_defaultClass; }
    QCheckBox* defaultRest() const { return m_defaultRest; }
    QCheckBox* customReport() const { return m_customReport; }
    QComboBox* languageCombo() const { return m_language; }
    // The language code chosen ("CHS", "CHT", "EN" or a custom one).
    QString chosenLanguage() const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void confirm();
    void cancel();

protected:
    void done(int r) override;

private:
    QComboBox* m_skin;
    QComboBox* m_language;
    QCheckBox* m_defaultClass;
    QCheckBox* m_defaultRest;
    QCheckBox* m_customReport;
    QFontComboBox* m_font;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace horalog::ui
