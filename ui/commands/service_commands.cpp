// Rows of the command table: get_service_status, start_service_cmd, stop_service_cmd,
// restart_service_cmd. Bodies in common/agent/services.
#include "common/agent/services.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {
namespace {

// Builds one body per verb so that start, stop and restart share their decoding and error
// handling. The verb is captured by value because the body is stored in the table and called long
// after this function has returned.
CommandBody action_row(ServiceVerb verb) {
  return [verb](const Args& args, const CommandContext&) -> Result<Json> {
    auto name = args.text("serviceName");
    if (!name) return std::move(name).take_error();
    // The name is passed on as received; here it is only known to be a JSON string, possibly
    // empty.
    auto answer = service_action(verb, *name);
    if (!answer) return std::move(answer).take_error();
    return Json(std::move(*answer));
  };
}

}  // namespace

std::vector<CommandRow> service_commands() {
  return {
      {"get_service_status", Runs::synchronous,
       [](const Args&, const CommandContext&) -> Result<Json> {
         return service_status_list_json(services_status());
       }},
      {"start_service_cmd", Runs::synchronous, action_row(ServiceVerb::start)},
      {"stop_service_cmd", Runs::synchronous, action_row(ServiceVerb::stop)},
      {"restart_service_cmd", Runs::synchronous, action_row(ServiceVerb::restart)},
  };
}

}  // namespace quorel
