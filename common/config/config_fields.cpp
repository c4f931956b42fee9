/*
 * Converts the configuration text to the form record and the record to JSON, both driven by one
 * table of pointers to members. Each row ties a JSON name to a member and to its section and key,
 * and std::visit picks the handling from the member's type.
 */
#include "common/config/config_fields.hpp"

#include <array>

#include "common/config/config_line.hpp"

namespace quorel {
namespace {

using F = ConfigFieldsInput;

// Row order is the order in which the JSON members are added. Sections keep their brackets because
// they are compared with line.section as it stands, and "enabled" and "interval_seconds" each
// occur under two sections, so a key alone does not identify a row.
const std::array<ConfigFieldRow, 16> kRows = {{
    {"server_url", &F::server_url, "[sender]", "server_url"},
    {"api_key", &F::api_key, "[sender]", "api_key"},
    {"verify_tls", &F::verify_tls, "[sender]", "verify_tls"},
    {"logs_enabled", &F::logs_enabled, "[collecte_logs]", "enabled"},
    {"logs_interval", &F::logs_interval, "[collecte_logs]", "interval_seconds"},
    {"logs_max_events", &F::logs_max_events, "[collecte_logs]", "max_events_per_pull"},
    {"sigma_enabled", &F::sigma_enabled, "[collecte_threats]", "sigma_enabled"},
    {"yara_enabled", &F::yara_enabled, "[collecte_threats]", "yara_enabled"},
    {"response_enabled", &F::response_enabled, "[collecte_threats.response]", "enabled"},
    {"response_prevention", &F::response_prevention, "[collecte_threats.response]", "prevention_enabled"},
    {"response_severity", &F::response_severity, "[collecte_threats.response]", "min_severity"},
    {"sender_interval", &F::sender_interval, "[sender]", "interval_seconds"},
    {"sender_batch", &F::sender_batch, "[sender]", "batch_size"},
    {"sender_rules_sync", &F::sender_rules_sync, "[sender]", "rules_sync_interval_seconds"},
    {"log_level", &F::log_level, "[logging]", "level"},
    {"admin_password", &F::admin_password, "", ""},
}};

// Merges several lambdas into one callable, so that std::visit selects among them by overload
// resolution.
template <class... Ts>
struct Overload : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::span<const ConfigFieldRow> config_field_rows() { return kRows; }

Json config_fields_json(const ConfigFieldsInput& fields) {
  Json out = Json::object();
  for (const auto& row : kRows) {
    std::visit([&](auto member) { out[std::string(row.name)] = fields.*member; }, row.member);
  }
  return out;
}

ConfigFieldsInput config_fields_from_text(std::string_view text, std::string_view default_server_url) {
  // Stays untouched as the source of fallback numbers, since fields may already hold a value from
  // an earlier line.
  const ConfigFieldsInput defaults;
  ConfigFieldsInput fields;
  fields.server_url = std::string(default_server_url);
  for (const auto& line : config_lines(text)) {
    if (line.header) continue;
    auto entry = parse_config_line(line.trimmed);
    if (!entry) continue;
    for (const auto& row : kRows) {
      // The empty key test keeps admin_password from being filled from the file.
      if (row.key.empty() || row.section != line.section || row.key != entry->key) continue;
      std::visit(
          Overload{
              [&](std::string F::*m) { fields.*m = entry->value; },
              [&](bool F::*m) { fields.*m = entry->value == "true"; },
              [&](uint64_t F::*m) { fields.*m = parse_config_unsigned(entry->value).value_or(defaults.*m); },
          },
          row.member);
    }
  }
  return fields;
}

}  // namespace quorel
