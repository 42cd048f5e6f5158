#include "ui/personnel/departmentwindow.h"

namespace horalog::ui {

} // namespace horalog::ui
