#include "common/actions/rules_sync_command.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "common/agent/sender_status.hpp"
#include "common/config/config_readers.hpp"
#include "common/config/sender_config.hpp"
#include "common/host/copy_dir_files.hpp"
#include "common/host/file_write.hpp"
#include "common/host/pkexec.hpp"
#include "common/host/process.hpp"
#include "common/host/remove_tree.hpp"
#include "common/server/rfc3339_time.hpp"
#include "common/server/rules_sync.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;

struct EngineResult {
  uint64_t written = 0;
  std::vector<std::string> errors;
};

// Each engine's files are written as its pages arrive, and the Sigma files
// go on being written while YARA downloads: the two touch different
// directories and neither waits on the other's outcome. A download that
// fails takes back the files it wrote, as if none had been written.
std::pair<EngineResult, EngineResult> download_both(const SenderConfig& sender, const fs::path& sigma_dir,
                                                    const fs::path& yara_dir) {
  RuleFileWriter sigma_files(sigma_dir, false);
  const auto sigma = download_rules(sender.server_url, sender.api_key, "sigma", "linux", sigma_dir,
                                    sender.verify_tls, kRulesRequestTimeout, &sigma_files);
  if (!sigma) sigma_files.discard();
  RuleFileWriter yara_files(yara_dir, true);
  const auto yara = download_rules(sender.server_url, sender.api_key, "yara", "linux", yara_dir,
                                   sender.verify_tls, kRulesRequestTimeout, &yara_files);
  if (!yara) yara_files.discard();
  const auto result = [](const Result<DownloadedRules>& downloaded, RuleFileWriter& files) -> EngineResult {
    if (!downloaded) return {0, {downloaded.error()}};
    SyncOutcome outcome = files.finish();
    return {outcome.written, std::move(outcome.errors)};
  };
  EngineResult sigma_result = result(sigma, sigma_files);
  EngineResult yara_result = result(yara, yara_files);
  return {std::move(sigma_result), std::move(yara_result)};
}

void record_outcome(const HostPaths& paths, const RulesSyncAnswer& answer,
                    std::chrono::system_clock::time_point when) {
  SyncStatus sync;
  sync.timestamp = rfc3339_utc(when);
  sync.success = answer.errors.empty();
  sync.sigma_count = answer.sigma_downloaded;
  sync.yara_count = answer.yara_downloaded;
  sync.message = answer.errors.empty() ? "Sigma: " + std::to_string(answer.sigma_downloaded) +
                                             ", YARA: " + std::to_string(answer.yara_downloaded)
                                       : std::to_string(answer.errors.size()) + " erreurs";
  // Written by the running user only; a failure changes nothing in the answer.
  (void)record_rules_sync(data_dir_from_config(paths) / "sender_status.json", sync);
}

}  // namespace

Json rules_sync_answer_json(const RulesSyncAnswer& answer) {
  Json out = Json::object();
  out["sigma_downloaded"] = answer.sigma_downloaded;
  out["yara_downloaded"] = answer.yara_downloaded;
  out["errors"] = answer.errors;
  return out;
}

Result<RulesSyncAnswer> sync_rules(const HostPaths& paths,
                                   const std::function<std::chrono::system_clock::time_point()>& now) {
  auto sender = read_sender_config(paths);
  if (!sender) return fail("Impossible de lire la config sender: " + sender.error());
  const RulesDirs rules_dirs = rules_dirs_from_config(paths);

  RulesSyncAnswer answer;
  // A new directory readable by its owner only, under an unpredictable name.
  auto staging = make_private_dir(paths.tmp_dir, "quorel_rules_sync");
  if (!staging) {
    const std::string error = "Failed to create rules directory: " + staging.error();
    answer.errors = {error, error};
  } else {
    const fs::path sigma_stage = *staging / "sigma";
    const fs::path yara_stage = *staging / "yara";
    std::error_code ec;
    fs::create_directory(sigma_stage, ec);
    fs::create_directory(yara_stage, ec);

    auto [sigma, yara] = download_both(*sender, sigma_stage, yara_stage);
    answer.sigma_downloaded = sigma.written;
    answer.yara_downloaded = yara.written;
    answer.errors = std::move(sigma.errors);
    answer.errors.insert(answer.errors.end(), yara.errors.begin(), yara.errors.end());

    if (answer.sigma_downloaded + answer.yara_downloaded > 0) {
      const bool direct =
          copy_dir_files(sigma_stage, rules_dirs.sigma) && copy_dir_files(yara_stage, rules_dirs.yara);
      if (!direct) {
        // Both engines go through the privileged copy. A copy that fails or
        // is refused installed nothing: its failure text joins the errors, so
        // the answer and the record do not claim success; the counts stay
        // what the downloads wrote.
        const auto privileged_copy = [&](const fs::path& stage, const fs::path& dir) {
          auto copied = run_pkexec("cp", {"-r", stage.string() + "/.", dir.string()});
          if (!copied) answer.errors.push_back(copied.error());
        };
        privileged_copy(sigma_stage, rules_dirs.sigma);
        privileged_copy(yara_stage, rules_dirs.yara);
      }
    }
    remove_tree(*staging);
  }

  record_outcome(paths, answer, now());
  return answer;
}

}  // namespace quorel
