#pragma once
// The configuration form: 16 members in this order, JSON names = member names.
#include <cstdint>
#include <string>

namespace quorel {

struct ConfigFieldsInput {
  std::string server_url;
  std::string api_key;
  bool verify_tls = true;
  bool logs_enabled = false;
  uint64_t logs_interval = 0;
  uint64_t logs_max_events = 0;
  bool sigma_enabled = false;
  bool yara_enabled = false;
  bool response_enabled = false;
  bool response_prevention = false;
  std::string response_severity;
  uint64_t sender_interval = 0;
  uint64_t sender_batch = 0;
  uint64_t sender_rules_sync = 0;
  std::string log_level;
  std::string admin_password;  // empty: the password does not change
};

}  // namespace quorel
