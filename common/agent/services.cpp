/*
 * Runs systemctl over a fixed table of three units: state queries call it directly, while restarts
 * and the other verbs go through pkexec. The table is also the list of names service_action
 * accepts, and its order carries from services_status into the JSON. One builder makes that JSON,
 * which is then either appended as text or stored as a member.
 */
#include "common/agent/services.hpp"

#include <array>

#include "common/host/pkexec.hpp"
#include "common/host/process.hpp"

namespace quorel {
namespace {

// Position matters: restart_threats_collector takes entry 0, so a unit inserted ahead of it would
// be restarted instead.
constexpr std::array<AgentUnit, 3> kUnits = {{
    {"quorel-collecte-threats", "Collecte Threats (auditd + Sigma + YARA)"},
    {"quorel-collecte-logs", "Collecte Logs (journald)"},
    {"quorel-sender", "Sender (Upload + Rules Sync)"},
}};

}  // namespace

std::span<const AgentUnit> agent_units() { return kUnits; }

bool is_agent_unit(std::string_view name) {
  for (const auto& unit : kUnits) {
    if (unit.name == name) return true;
  }
  return false;
}

std::vector<ServiceStatus> services_status() {
  std::vector<ServiceStatus> list;
  for (const auto& unit : kUnits) {
    // The result is tested before it is dereferenced, as it holds no exit status when the command
    // could not run. An inactive unit makes systemctl exit with a nonzero status, which gives
    // false.
    const auto status = run_status("systemctl", {"is-active", "--quiet", std::string(unit.name)});
    list.push_back({std::string(unit.name), std::string(unit.display_name), status && *status == 0});
  }
  return list;
}

void restart_threats_collector() {
  (void)run_status("pkexec", {"systemctl", "restart", std::string(kUnits[0].name)});
}

Result<std::string> service_action(ServiceVerb verb, const std::string& name) {
  // The name becomes an argument of a command run through pkexec, so this check has to stay ahead
  // of run_pkexec.
  if (!is_agent_unit(name)) return fail("Service inconnu: " + name);
  const char* word = verb == ServiceVerb::start ? "start" : verb == ServiceVerb::stop ? "stop" : "restart";
  // Each ending carries its own leading blank: stop on quorel-sender answers "Service
  // quorel-sender arrete".
  const char* done = verb == ServiceVerb::start  ? " demarre"
                     : verb == ServiceVerb::stop ? " arrete"
                                                 : " redemarre";
  auto run = run_pkexec("systemctl", {word, name});
  if (!run) return std::move(run).take_error();
  return "Service " + name + done;
}

Json service_status_list_json(const std::vector<ServiceStatus>& list) {
  Json array = Json::array();
  for (const auto& s : list) {
    Json item = Json::object();
    item["name"] = s.name;
    item["display_name"] = s.display_name;
    item["running"] = s.running;
    array.push_back(std::move(item));
  }
  return array;
}

void write_service_status_list(const std::vector<ServiceStatus>& list, std::string& out) {
  out += to_compact(service_status_list_json(list));
}

void write_services_field(Json& object, const std::vector<ServiceStatus>& list) {
  object["services"] = service_status_list_json(list);
}

}  // namespace quorel
