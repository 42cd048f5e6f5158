#pragma once
// Employee records: the rules and defaults of every save, leave and re-entry.

namespace horalog::personnel {

} // namespace horalog::personnel
