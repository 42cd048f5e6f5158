#pragma once
// Employee import from spreadsheets through a field map.

namespace horalog::personnel {

} // namespace horalog::personnel
