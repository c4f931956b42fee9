// Rows of the command table: check_config_password, get_config, get_config_fields, save_config, save_config_fields, get_active_response, set_active_response.
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> config_commands() { return {}; }

}  // namespace quorel
