#include "ui/devices/deviceeditwindow.h"

namespace horalog::ui {

TFMacEdit::TFMacEdit(QWidget* parent)
    : TFBaseForm(QStringLiteral("FMacEdit"), 12, parent)
{
}

bool TFMacEdit::editDevice(QWidget*, const std::vector<devices::TMacRec>&, const devices::TMacRec*)
{
    return false;
}

} // namespace horalog::ui
