// horalog-cli employees list.
#include "commands.h"

namespace horalog::cli {

std::vector<Command> personnelCommands()
{
    return {};
}

} // namespace horalog::cli
