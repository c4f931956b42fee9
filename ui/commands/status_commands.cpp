// Rows of the command table: get_sender_status.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> status_commands() { return {}; }

}  // namespace quorel
