// horalog-cli collector status.
#include "commands.h"

namespace horalog::cli {

std::vector<Command> collectorCommands()
{
    return {};
}

} // namespace horalog::cli
