// Rows of the command table: collecter_diagnostic: the diagnostic report of the machine and the agent.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> diagnostic_commands() { return {}; }

}  // namespace quorel
