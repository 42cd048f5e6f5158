#include "ui/personnel/importwindow.h"

namespace horalog::ui {

} // namespace horalog::ui
