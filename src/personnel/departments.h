#pragma once
// Department codes: numbering, levels, repair of orphan codes.

namespace horalog::personnel {

} // namespace horalog::personnel
