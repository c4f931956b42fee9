// Rows of the command table: envoyer_support: a support message to the management server.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> support_commands() { return {}; }

}  // namespace quorel
