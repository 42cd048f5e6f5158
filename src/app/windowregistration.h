#pragma once
// Registers every window of the program by class name, feature by feature.
// main() calls it before the login; tests and the screenshot driver do too.

namespace horalog::app {

void registerAllWindows();

} // namespace horalog::app
