// Rows of the command table: sync_rules_cmd and the other commands that talk to the management server.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> server_commands() { return {}; }

}  // namespace quorel
