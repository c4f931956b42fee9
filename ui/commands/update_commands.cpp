// Rows of the command table: check_update_cmd and install_update_cmd: newer agent packages from the
// management server.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> update_commands() { return {}; }

}  // namespace quorel
