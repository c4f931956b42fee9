#include "common/server/rules_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/host/process.hpp"
#include "common/server/file_write.hpp"
#include "common/server/http_client.hpp"
#include "common/server/parallel_for.hpp"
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

// One page: the body, wrapped form first, bare list second.
Result<Page> fetch_page(HttpClient& client, const std::string& address, std::string_view api_key,
                        std::string_view engine) {
  const std::string fetch_failed = "Failed to fetch " + std::string(engine) + " rules";
  auto request = http_get(address);
  add_api_key_header(request, api_key);
  HttpResponse response = client.send(request);
  // Every failure of the exchange reaches the caller as this one text; its
  // cause (not connected, a status outside 2xx, a body cut short) stays here.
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
                                       std::chrono::milliseconds timeout) {
  std::error_code ec;
  std::filesystem::create_directories(target_dir, ec);
  if (ec) return fail("Failed to create rules directory: " + os_error_text(ec.value()));

  HttpClientSettings settings;
  settings.timeout = timeout;
  settings.verify_tls = verify_tls;
  settings.max_body_bytes = kMaxPageBytes;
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
  std::vector<RuleEntry>& collected = downloaded.rules;
  std::unordered_set<std::string> seen;
  for (const auto& tier : passes) {
    uint64_t offset = 0;
    std::string previous_first_key;
    std::optional<uint64_t> total;
    for (int page_index = 0; page_index < kRulesMaxPagesPerPass; ++page_index) {
      const std::string address =
          rules_page_address(server_url, engine, platform, kRulesPageSize, offset, tier);
      auto page = fetch_page(*client, address, api_key, engine);
      if (!page) return std::move(page).take_error();
      if (page->total) total = page->total;
      if (page->rules.empty()) break;

      // A server that ignores the offset sends its first page again.
      std::string first_key = key_of(page->rules.front());
      if (page_index > 0 && !first_key.empty() && first_key == previous_first_key) break;
      previous_first_key = std::move(first_key);

      const size_t received = page->rules.size();
      for (auto& rule : page->rules) {
        std::string key = key_of(rule);
        if (!key.empty() && !seen.insert(std::move(key)).second) continue;
        collected.push_back(std::move(rule));
      }
      if (received < kRulesPageSize) break;
      offset += kRulesPageSize;
      if (total && offset >= *total) break;
    }
  }

  return downloaded;
}

SyncOutcome write_downloaded_rules(const std::filesystem::path& target_dir,
                                   const DownloadedRules& downloaded) {
  struct PendingWrite {
    std::string name;
    const RuleEntry* rule;
  };
  std::vector<PendingWrite> writes;
  for (const auto& rule : downloaded.rules) {
    std::string name = sanitize_rule_file_name(rule.filename, rule.filepath);
    if (name.empty() || !rule.content || rule.content->empty()) continue;
    writes.push_back({std::move(name), &rule});
  }

  // The files are written on several threads. Writes to the same name stay
  // in their order (the last one's text is what the file keeps): they form a
  // chain that one thread runs from its head.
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
  const int dir_fd = open(target_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::optional<std::string>> failures(writes.size());
  parallel_for(heads.size(), [&](size_t h) {
    for (size_t i = heads[h]; i != kEnd; i = next_same_name[i]) {
      const std::string& content = *writes[i].rule->content;
      auto written = dir_fd >= 0 ? write_file_at(dir_fd, writes[i].name, content)
                                 : write_file_replacing(target_dir / writes[i].name, content);
      if (!written) failures[i] = "Failed to write " + writes[i].name + ": " + written.error();
    }
  });
  if (dir_fd >= 0) close(dir_fd);

  // Counted, reported and recorded in the order of the rules.
  SyncOutcome outcome;
  YaraMetadata metadata;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (failures[i]) {
      outcome.errors.push_back(std::move(*failures[i]));
    } else {
      ++outcome.written;
    }
    if (downloaded.yara) {
      const RuleEntry& rule = *writes[i].rule;
      const RuleMeta meta{parse_action_tier(rule.action_tier), rule.confidence_score, rule.estimated_fp_rate};
      record_yara_rule(metadata, meta, *rule.content, writes[i].name);
    }
  }
  if (downloaded.yara && !metadata.empty()) (void)write_yara_metadata(target_dir, metadata);
  return outcome;
}

Result<SyncOutcome> rules_sync(std::string_view server_url, std::string_view api_key, std::string_view engine,
                               std::string_view platform, const std::filesystem::path& target_dir,
                               bool verify_tls, std::chrono::milliseconds timeout) {
  auto downloaded = download_rules(server_url, api_key, engine, platform, target_dir, verify_tls, timeout);
  if (!downloaded) return std::move(downloaded).take_error();
  return write_downloaded_rules(target_dir, *downloaded);
}

}  // namespace quorel
