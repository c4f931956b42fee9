// Rows of the command table: get_service_status, start_service_cmd, stop_service_cmd, restart_service_cmd.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> service_commands() { return {}; }

}  // namespace quorel
