// report raw|daily|monthly|card: the report windows' rows to .xlsx, PDF or CSV.
#include "commands.h"

namespace horalog::cli {

std::vector<Command> reportCommands()
{
    return {};
}

} // namespace horalog::cli
