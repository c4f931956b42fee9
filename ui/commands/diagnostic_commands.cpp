// Rows of the command table: collecter_diagnostic: the diagnostic report of the machine and the agent.
#include "common/agent/diagnostic_sources.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> diagnostic_commands() {
  return {
      {"collecter_diagnostic", Runs::synchronous,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         return Json(collecter_diagnostic(context.paths));
       }},
  };
}

}  // namespace quorel
