// Rows of the command table: get_dashboard, get_recent_logs, get_recent_threats, get_rules_info.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> agent_data_commands() { return {}; }

}  // namespace quorel
