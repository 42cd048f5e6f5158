#include "personnel/employees.h"

namespace horalog::personnel {

} // namespace horalog::personnel
