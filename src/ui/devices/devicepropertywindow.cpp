#include "ui/devices/devicepropertywindow.h"

namespace horalog::ui {

TFMacProperty::TFMacProperty(QWidget* parent)
    : TFBaseForm(QStringLiteral("FMacProperty"), 12, parent)
{
}

int TFMacProperty::showProperties(QWidget*, devices::TMacRec&, const std::vector<devices::TMacRec>&)
{
    return 0;
}

} // namespace horalog::ui
