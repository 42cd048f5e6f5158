#include "personnel/employeeimport.h"

namespace horalog::personnel {

} // namespace horalog::personnel
