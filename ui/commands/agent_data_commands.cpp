// Rows of the command table: get_dashboard, get_recent_logs, get_recent_threats, get_rules_info.
#include "common/agent/alert_count_cache.hpp"
#include "common/agent/dashboard.hpp"
#include "common/agent/recent_records.hpp"
#include "common/agent/rules_inventory.hpp"
#include "common/config/config_readers.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

// The bodies hold no state of their own: each call derives its directories again from
// context.paths. All four rows run on the calling thread, so a slow read holds up that thread
// until the reply is sent.
std::vector<CommandRow> agent_data_commands() {
  return {
      {"get_dashboard", Runs::synchronous,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         return dashboard_info(context.paths, process_alert_count_cache());
       }},
      {"get_recent_logs", Runs::synchronous, nullptr,
       [](const Args& args, const CommandContext& context) -> Result<std::string> {
         // count() takes only a non-negative JSON integer, so 50 passes while "50", -1 and 5.5 are
         // refused before any path is worked out.
         auto count = args.count("count");
         if (!count) return std::move(count).take_error();
         // The returned text is sent as it stands, which is why this row fills text_body and
         // leaves body null; run_command() tests text_body first and so does not call the null
         // body.
         return recent_logs(data_dir_from_config(context.paths) / "logs.jsonl", *count);
       }},
      {"get_recent_threats", Runs::synchronous,
       [](const Args& args, const CommandContext& context) -> Result<Json> {
         auto count = args.count("count");
         if (!count) return std::move(count).take_error();
         return recent_threats(data_dir_from_config(context.paths) / "threats.jsonl", *count);
       }},
      {"get_rules_info", Runs::synchronous,
       [](const Args&, const CommandContext& context) -> Result<Json> {
         const RulesDirs dirs = rules_dirs_from_config(context.paths);
         return rules_info(dirs.sigma, dirs.yara);
       }},
  };
}

}  // namespace quorel
