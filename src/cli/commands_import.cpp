// horalog-cli import-employees.
#include "commands.h"

namespace horalog::cli {

std::vector<Command> importCommands()
{
    return {};
}

} // namespace horalog::cli
