#pragma once
// The paged download of every rule of one detection engine for one platform
// into a directory: pages of 2000, three action-tier passes for YARA with
// their metadata file, rules de-duplicated by key across passes, files named
// from the server's names made safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/core/result.hpp"
#include "common/server/rule_list.hpp"
#include "common/server/yara_metadata.hpp"

namespace quorel {

struct SyncOutcome {
  uint64_t written = 0;             // rule files written
  std::vector<std::string> errors;  // "Failed to write {}: {}", in write order
};

// The rules of one engine as the passes collected them, before any file:
// page by page, in order, each page's rules kept where they were read.
struct DownloadedRules {
  bool yara = false;  // the engine was exactly "yara": metadata goes with the files
  std::vector<std::vector<RuleEntry>> pages;
  size_t rule_count() const;
};

inline constexpr uint64_t kRulesPageSize = 2000;
inline constexpr int kRulesMaxPagesPerPass = 200;
inline constexpr std::chrono::milliseconds kRulesRequestTimeout = std::chrono::seconds(300);
// What the page bodies of one engine's download may add up to, all passes
// together: the rules they hold stay in memory until their files are
// written, and a page is held twice while it is read (its body and its
// rules). Real rule sets are far below it (10,000 Sigma rules: about 20 MB).
inline constexpr size_t kRulesBodyBudget = size_t{512} << 20;

// Each request may take `timeout` from its start to the last byte of its body,
// and the bodies together `body_budget` bytes. Fails with one text, and then has written nothing into
// `target_dir` but the directory itself: "Failed to create rules directory: {}", "Failed to build HTTP
// client", "Failed to fetch {engine} rules" or "Format de reponse inattendu du serveur pour {engine}
// (wrapper: {}, vec: {})".
Result<SyncOutcome> rules_sync(std::string_view server_url, std::string_view api_key, std::string_view engine,
                               std::string_view platform, const std::filesystem::path& target_dir,
                               bool verify_tls, std::chrono::milliseconds timeout = kRulesRequestTimeout,
                               size_t body_budget = kRulesBodyBudget);

// One rule file write: the sanitized name, its rule, the error text when it failed.
struct WrittenRule {
  std::string name;
  const RuleEntry* rule;
  std::optional<std::string> failure;
};

// Writes the rule files of one download into a directory that held nothing
// before, page by page as the pages arrive, on a thread of its own (the
// files of a page on several), in the same order and with the same outcome
// as writing them all after the last page. A page's rules are let go once
// its files are written and counted. When the download fails, discard()
// removes every file that it wrote, so that the directory is as empty as
// before. `yara`: the rules' metadata goes into yara_metadata.json.
class RuleFileWriter {
 public:
  RuleFileWriter(std::filesystem::path target_dir, bool yara);
  ~RuleFileWriter();
  RuleFileWriter(const RuleFileWriter&) = delete;
  RuleFileWriter& operator=(const RuleFileWriter&) = delete;

  // The rules that one page added to the collection, in order.
  void add(std::vector<RuleEntry> rules);
  // Waits for the writes; the outcome, and yara_metadata.json for YARA.
  SyncOutcome finish();
  // Waits for the writes, then removes their files.
  void discard();

 private:
  void run();
  void write_page(std::vector<RuleEntry> rules);
  void stop();
  void close_dir();

  std::filesystem::path dir_;
  bool yara_;
  int dir_fd_ = -1;
  // Filled by the writing thread, read once it has ended.
  SyncOutcome outcome_;
  YaraMetadata metadata_;
  std::vector<std::string> written_names_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<RuleEntry>> queue_;
  bool closed_ = false;
  std::thread thread_;
};

// rules_sync in its two halves, for a caller that writes one engine's files
// while the download goes on. download_rules creates `target_dir` and runs
// every request, and fails with the texts above; without a writer it writes
// nothing else, and write_downloaded_rules then writes the files (and
// yara_metadata.json). With a writer, each page's new rules go to it instead
// of the result, whose rules stay empty.
Result<DownloadedRules> download_rules(std::string_view server_url, std::string_view api_key,
                                       std::string_view engine, std::string_view platform,
                                       const std::filesystem::path& target_dir, bool verify_tls,
                                       std::chrono::milliseconds timeout = kRulesRequestTimeout,
                                       RuleFileWriter* writer = nullptr,
                                       size_t body_budget = kRulesBodyBudget);
SyncOutcome write_downloaded_rules(const std::filesystem::path& target_dir,
                                   const DownloadedRules& downloaded);

}  // namespace quorel
