#include "personnel/departments.h"

namespace horalog::personnel {

} // namespace horalog::personnel
