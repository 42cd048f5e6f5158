#pragma once
// TFSysConfig ("系统初始化"): skin, default shift and rest type for new
// employees, custom report templates and the font. Choosing a skin shows it
// at once; "取消" puts the configured skin back; "确定" writes config.ini and
// restarts the program (RestartApplication). Saving needs the save right of
// rights group 24.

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
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void confirm();
    void cancel();

private:
    QComboBox* m_skin;
    QCheckBox* m_defaultClass;
    QCheckBox* m_defaultRest;
    QCheckBox* m_customReport;
    QFontComboBox* m_font;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace horalog::ui
