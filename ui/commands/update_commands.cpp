// Rows of the command table: check_update_cmd and install_update_cmd: newer agent packages from the
// management server.
#include "common/actions/install_update.hpp"
#include "common/server/update_check.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> update_commands() {
  return {
      {"check_update_cmd", Runs::task,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         return check_update(context.paths);
       }},
      {"install_update_cmd", Runs::task,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         auto answer = install_update(context.paths);
         if (!answer) return std::move(answer).take_error();
         return Json(*answer);
       }},
  };
}

}  // namespace quorel
