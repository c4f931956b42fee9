// Rows of the command table: sync_rules_cmd and the other commands that talk to the management server.
#include "common/actions/rules_sync_command.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> server_commands() {
  return {
      {"sync_rules_cmd", Runs::task,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         auto answer = sync_rules(context.paths, context.now);
         if (!answer) return std::move(answer).take_error();
         return rules_sync_answer_json(*answer);
       }},
  };
}

}  // namespace quorel
