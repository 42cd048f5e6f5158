#include "ui/personnel/employeewindow.h"

namespace horalog::ui {

} // namespace horalog::ui
