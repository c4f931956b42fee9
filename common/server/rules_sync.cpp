#include "common/server/rules_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/host/process.hpp"
#include "common/host/file_write.hpp"
#include "common/server/http_client.hpp"
#include "common/host/parallel_for.hpp"
#include "common/server/rule_naming.hpp"
#include "common/server/yara_metadata.hpp"

namespace quorel {
namespace {

// A page body beyond this is no rule list but a server filling memory.
constexpr size_t kMaxPageBytes = size_t{1} << 30;

struct Page {
  std::vector<RuleEntry> rules;
  std::optional<uint64_t> total;
};

std::string key_of(const RuleEntry& rule) { return rule_key(rule.filename, rule.filepath, rule.rule_name); }

// One page: the body, wrapped form first, bare list second. The body may be
// as long as what is left of the engine's budget, which it then uses up.
Result<Page> fetch_page(HttpClient& client, const std::string& address, std::string_view api_key,
                        std::string_view engine, size_t& budget_left) {
  const std::string fetch_failed = "Failed to fetch " + std::string(engine) + " rules";
  auto request = http_get(address);
  add_api_key_header(request, api_key);
  request.max_body_bytes = std::min(kMaxPageBytes, budget_left);
  HttpResponse response = client.send(request);
  budget_left -= std::min(budget_left, response.body.size());
  // Every failure of the exchange reaches the caller as this one text; its
  // cause (not connected, a status outside 2xx, a body cut short or beyond
  // the budget) stays here.
  if (response.outcome != HttpResponse::Outcome::complete || !response.success()) return fail(fetch_failed);
  const std::string body = std::move(response).text();
  auto wrapped = parse_rules_response(body);
  if (wrapped) return Page{std::move(wrapped->rules), wrapped->total};
  auto bare = parse_rule_list(body);
  if (bare) return Page{std::move(*bare), std::nullopt};
  return fail("Format de reponse inattendu du serveur pour " + std::string(engine) +
              " (wrapper: " + wrapped.error() + ", vec: " + bare.error() + ")");
}

}  // namespace

Result<DownloadedRules> download_rules(std::string_view server_url, std::string_view api_key,
                                       std::string_view engine, std::string_view platform,
                                       const std::filesystem::path& target_dir, bool verify_tls,
                                       std::chrono::milliseconds timeout, RuleFileWriter* writer,
                                       size_t body_budget) {
  std::error_code ec;
  std::filesystem::create_directories(target_dir, ec);
  if (ec) return fail("Failed to create rules directory: " + os_error_text(ec.value()));

  HttpClientSettings settings;
  settings.timeout = timeout;
  settings.verify_tls = verify_tls;
  settings.read_failure_bodies = false;
  auto client = HttpClient::build(settings);
  if (!client) return fail("Failed to build HTTP client");

  const bool yara = engine == "yara";
  std::vector<std::optional<std::string_view>> passes;
  if (yara) {
    for (auto tier : {ActionTier::Prevent, ActionTier::Detect, ActionTier::Analyze}) {
      passes.emplace_back(action_tier_text(tier));
    }
  } else {
    passes.emplace_back(std::nullopt);
  }

  DownloadedRules downloaded;
  downloaded.yara = yara;
  std::unordered_set<std::string> seen;
  size_t budget_left = body_budget;
  for (const auto& tier : passes) {
    uint64_t offset = 0;
    std::string previous_first_key;
    std::optional<uint64_t> total;
    for (int page_index = 0; page_index < kRulesMaxPagesPerPass; ++page_index) {
      const std::string address =
          rules_page_address(server_url, engine, platform, kRulesPageSize, offset, tier);
      auto page = fetch_page(*client, address, api_key, engine, budget_left);
      if (!page) return std::move(page).take_error();
      if (page->total) total = page->total;
      if (page->rules.empty()) break;

      // A server that ignores the offset sends its first page again.
      std::string first_key = key_of(page->rules.front());
      if (page_index > 0 && !first_key.empty() && first_key == previous_first_key) break;
      previous_first_key = std::move(first_key);

      // The rules new to this call stay in the page's own vector, moved up
      // over the dropped ones: carrying each into another vector would copy
      // the whole page into fresh memory.
      std::vector<RuleEntry>& rules = page->rules;
      const size_t received = rules.size();
      size_t kept = 0;
      for (size_t i = 0; i < received; ++i) {
        std::string key = key_of(rules[i]);
        if (!key.empty() && !seen.insert(std::move(key)).second) continue;
        if (kept != i) rules[kept] = std::move(rules[i]);
        ++kept;
      }
      rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(kept), rules.end());
      if (writer != nullptr) {
        writer->add(std::move(rules));
      } else if (kept > 0) {
        downloaded.pages.push_back(std::move(rules));
      }
      if (received < kRulesPageSize) break;
      offset += kRulesPageSize;
      if (total && offset >= *total) break;
    }
  }

  return downloaded;
}

namespace {

// The files of a run of collected rules, written on several threads into the
// directory open as `dir_fd` (or, when it could not be opened, by its path).
// Writes to the same name stay in their order (the last one's text is what
// the file keeps): they form a chain that one thread runs from its head.
std::vector<WrittenRule> write_rule_files(int dir_fd, const std::filesystem::path& dir,
                                          const std::vector<RuleEntry>& rules) {
  std::vector<WrittenRule> writes;
  for (const auto& rule : rules) {
    std::string name = sanitize_rule_file_name(rule.filename, rule.filepath);
    if (name.empty() || !rule.content || rule.content->empty()) continue;
    writes.push_back({std::move(name), &rule, std::nullopt});
  }
  constexpr size_t kEnd = static_cast<size_t>(-1);
  std::vector<size_t> heads;
  std::vector<size_t> next_same_name(writes.size(), kEnd);
  {
    std::unordered_map<std::string_view, size_t> last_of_name;
    last_of_name.reserve(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      auto [it, first] = last_of_name.try_emplace(writes[i].name, i);
      if (first) {
        heads.push_back(i);
      } else {
        next_same_name[it->second] = i;
        it->second = i;
      }
    }
  }
  parallel_for(heads.size(), [&](size_t h) {
    for (size_t i = heads[h]; i != kEnd; i = next_same_name[i]) {
      const std::string& content = *writes[i].rule->content;
      auto written = dir_fd >= 0 ? write_file_at(dir_fd, writes[i].name, content)
                                 : write_file_replacing(dir / writes[i].name, content);
      if (!written) writes[i].failure = "Failed to write " + writes[i].name + ": " + written.error();
    }
  });
  return writes;
}

// Counted, reported and recorded in the order of the rules; then the
// metadata file, after all rule files.
void tally(const std::vector<WrittenRule>& writes, bool yara, SyncOutcome& outcome, YaraMetadata& metadata) {
  for (const auto& write : writes) {
    if (write.failure) {
      outcome.errors.push_back(*write.failure);
    } else {
      ++outcome.written;
    }
    if (yara) {
      const RuleEntry& rule = *write.rule;
      const RuleMeta meta{parse_action_tier(rule.action_tier), rule.confidence_score, rule.estimated_fp_rate};
      record_yara_rule(metadata, meta, *rule.content, write.name);
    }
  }
}

int open_dir(const std::filesystem::path& dir) {
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

size_t DownloadedRules::rule_count() const {
  size_t count = 0;
  for (const auto& page : pages) count += page.size();
  return count;
}

SyncOutcome write_downloaded_rules(const std::filesystem::path& target_dir,
                                   const DownloadedRules& downloaded) {
  const int dir_fd = open_dir(target_dir);
  SyncOutcome outcome;
  YaraMetadata metadata;
  // Page after page, so that writes to one name keep their order.
  for (const auto& page : downloaded.pages)
    tally(write_rule_files(dir_fd, target_dir, page), downloaded.yara, outcome, metadata);
  if (dir_fd >= 0) close(dir_fd);
  if (downloaded.yara && !metadata.empty()) (void)write_yara_metadata(target_dir, metadata);
  return outcome;
}

RuleFileWriter::RuleFileWriter(std::filesystem::path target_dir, bool yara)
    : dir_(std::move(target_dir)), yara_(yara) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: add() writes each page itself.
  }
}

RuleFileWriter::~RuleFileWriter() { stop(); }

void RuleFileWriter::add(std::vector<RuleEntry> rules) {
  if (!thread_.joinable()) {
    write_page(std::move(rules));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(rules));
  }
  wake_.notify_one();
}

void RuleFileWriter::run() {
  for (;;) {
    std::vector<RuleEntry> rules;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      rules = std::move(queue_.front());
      queue_.pop_front();
    }
    write_page(std::move(rules));
  }
}

void RuleFileWriter::write_page(std::vector<RuleEntry> rules) {
  // The directory exists once the download has asked for its first page.
  if (dir_fd_ < 0) dir_fd_ = open_dir(dir_);
  const auto writes = write_rule_files(dir_fd_, dir_, rules);
  tally(writes, yara_, outcome_, metadata_);
  for (const auto& write : writes) written_names_.push_back(write.name);
}

void RuleFileWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

SyncOutcome RuleFileWriter::finish() {
  stop();
  if (yara_ && !metadata_.empty()) (void)write_yara_metadata(dir_, metadata_);
  close_dir();
  return std::move(outcome_);
}

void RuleFileWriter::discard() {
  stop();
  for (const auto& name : written_names_) {
    if (name.find('\0') != std::string::npos) continue;  // never written
    (void)(dir_fd_ >= 0 ? unlinkat(dir_fd_, name.c_str(), 0) : unlink((dir_ / name).c_str()));
  }
  close_dir();
}

void RuleFileWriter::close_dir() {
  if (dir_fd_ >= 0) close(dir_fd_);
  dir_fd_ = -1;
}

Result<SyncOutcome> rules_sync(std::string_view server_url, std::string_view api_key, std::string_view engine,
                               std::string_view platform, const std::filesystem::path& target_dir,
                               bool verify_tls, std::chrono::milliseconds timeout, size_t body_budget) {
  auto downloaded = download_rules(server_url, api_key, engine, platform, target_dir, verify_tls, timeout,
                                   nullptr, body_budget);
  if (!downloaded) return std::move(downloaded).take_error();
  return write_downloaded_rules(target_dir, *downloaded);
}

}  // namespace quorel
