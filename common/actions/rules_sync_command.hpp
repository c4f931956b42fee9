#pragma once
// The whole rules synchronisation: both engines downloaded into a private
// staging directory, installed into the rule directories (through pkexec
// when a direct copy fails), the staging directory removed and the outcome
// recorded as last_rules_sync in sender_status.json.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

struct RulesSyncAnswer {
  uint64_t sigma_downloaded = 0;
  uint64_t yara_downloaded = 0;
  std::vector<std::string> errors;  // Sigma's, then YARA's
};

// {"sigma_downloaded":..,"yara_downloaded":..,"errors":[..]}
Json rules_sync_answer_json(const RulesSyncAnswer& answer);

// Fails only with "Impossible de lire la config sender: {}".
Result<RulesSyncAnswer> sync_rules(const HostPaths& paths,
                                   const std::function<std::chrono::system_clock::time_point()>& now);

}  // namespace quorel
