// get_agent_version: the console's version and build time stamp.
#include "common/core/version.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> version_commands() {
  return {
      {"get_agent_version", Runs::synchronous,
       [](const Args&, const CommandContext&) -> Result<Json> {
         Json answer = Json::object();
         answer["version"] = kVersion;
         answer["build_timestamp"] = kBuildTimestamp;
         return answer;
       }},
  };
}

}  // namespace quorel
