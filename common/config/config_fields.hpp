#pragma once
// The configuration form: 16 members in this order, JSON names = member names.
// The initial values are the readers' defaults, except server_url, whose
// default is the installation's default_server_url.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/core/json.hpp"

namespace quorel {

struct ConfigFieldsInput {
  std::string server_url;
  std::string api_key;
  bool verify_tls = true;
  bool logs_enabled = true;
  uint64_t logs_interval = 30;
  uint64_t logs_max_events = 5000;
  bool sigma_enabled = true;
  bool yara_enabled = true;
  bool response_enabled = false;
  bool response_prevention = false;
  std::string response_severity = "critical";
  uint64_t sender_interval = 10;
  uint64_t sender_batch = 100;
  uint64_t sender_rules_sync = 3600;
  std::string log_level = "info";
  std::string admin_password;  // empty: the password does not change
};

using ConfigFieldMember =
    std::variant<std::string ConfigFieldsInput::*, bool ConfigFieldsInput::*, uint64_t ConfigFieldsInput::*>;

// One member of the form: its JSON name, where it lives in the record, and
// the configuration section and key it is read from and written to (both
// empty for admin_password, which is never read).
struct ConfigFieldRow {
  std::string_view name;
  ConfigFieldMember member;
  std::string_view section;
  std::string_view key;
};

// The 16 members in record order.
std::span<const ConfigFieldRow> config_field_rows();

// The record as a JSON object with the 16 members in order.
Json config_fields_json(const ConfigFieldsInput& fields);

// The form as the configuration text gives it: each key line of a row's
// section and key replaces the member (booleans true only for "true";
// numbers back to their default first, then the value when it reads as an
// unsigned decimal). admin_password stays empty.
ConfigFieldsInput config_fields_from_text(std::string_view text, std::string_view default_server_url);

}  // namespace quorel
