// Rows of the command table: get_sender_status.
#include "common/agent/sender_status.hpp"
#include "common/config/config_readers.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> status_commands() {
  return {
      {"get_sender_status", Runs::synchronous,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         // The data directory is looked up inside the handler, so each call works it out afresh
         // instead of keeping one known when the table was built.
         return sender_status_json(
             load_sender_status(data_dir_from_config(context.paths) / "sender_status.json"));
       }},
  };
}

}  // namespace quorel
