#pragma once
// The agent's three systemd units: their state, the start, stop and restart
// actions through pkexec, and the JSON form of the service list.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"

namespace quorel {

struct ServiceStatus {
  std::string name;
  std::string display_name;
  bool running = false;
};

struct AgentUnit {
  std::string_view name;
  std::string_view display_name;
};

// The agent's units, in the fixed order of every service list.
std::span<const AgentUnit> agent_units();

// True when the name is one of the agent's units, compared byte for byte.
bool is_agent_unit(std::string_view name);

// The three units in order; running when "systemctl is-active --quiet <unit>"
// exits with status 0. Never fails: a systemctl that cannot start gives false.
std::vector<ServiceStatus> services_status();

// "pkexec systemctl restart quorel-collecte-threats", waited for; whatever
// happens is ignored.
void restart_threats_collector();

enum class ServiceVerb { start, stop, restart };

// Runs "pkexec systemctl <verb> <name>" for one of the agent's units and
// answers "Service {} demarre" / "arrete" / "redemarre", or the failure text
// of run_pkexec. Any other name is refused before anything runs.
Result<std::string> service_action(ServiceVerb verb, const std::string& name);

// [{"name":..,"display_name":..,"running":..},...] in list order.
Json service_status_list_json(const std::vector<ServiceStatus>& list);

// Appends that array to `out` as compact JSON ("[]" for an empty list).
void write_service_status_list(const std::vector<ServiceStatus>& list, std::string& out);

// Adds the member "services" holding that array after the object's members.
void write_services_field(Json& object, const std::vector<ServiceStatus>& list);

}  // namespace quorel
