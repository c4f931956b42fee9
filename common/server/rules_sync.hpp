#pragma once
// The paged download of every rule of one detection engine for one platform
// into a directory: pages of 2000, three action-tier passes for YARA with
// their metadata file, rules de-duplicated by key across passes, files named
// from the server's names made safe.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/result.hpp"
#include "common/server/rule_list.hpp"

namespace quorel {

struct SyncOutcome {
  uint64_t written = 0;             // rule files written
  std::vector<std::string> errors;  // "Failed to write {}: {}", in write order
};

// The rules of one engine as the passes collected them, before any file.
struct DownloadedRules {
  bool yara = false;  // the engine was exactly "yara": metadata goes with the files
  std::vector<RuleEntry> rules;
};

inline constexpr uint64_t kRulesPageSize = 2000;
inline constexpr int kRulesMaxPagesPerPass = 200;
inline constexpr std::chrono::milliseconds kRulesRequestTimeout = std::chrono::seconds(300);

// Each request may take `timeout` from its start to the last byte of its body.
// Fails with one text, and then has written nothing into `target_dir` but
// the directory itself: "Failed to create rules directory: {}", "Failed to
// build HTTP client", "Failed to fetch {engine} rules" or "Format de reponse
// inattendu du serveur pour {engine} (wrapper: {}, vec: {})".
Result<SyncOutcome> rules_sync(std::string_view server_url, std::string_view api_key, std::string_view engine,
                               std::string_view platform, const std::filesystem::path& target_dir,
                               bool verify_tls, std::chrono::milliseconds timeout = kRulesRequestTimeout);

// rules_sync in its two halves, for a caller that writes one engine's files
// while the next engine downloads. download_rules creates `target_dir` and
// runs every request, writing nothing else, and fails with the texts above;
// write_downloaded_rules then writes the files (and yara_metadata.json).
Result<DownloadedRules> download_rules(std::string_view server_url, std::string_view api_key,
                                       std::string_view engine, std::string_view platform,
                                       const std::filesystem::path& target_dir, bool verify_tls,
                                       std::chrono::milliseconds timeout = kRulesRequestTimeout);
SyncOutcome write_downloaded_rules(const std::filesystem::path& target_dir,
                                   const DownloadedRules& downloaded);

}  // namespace quorel
