/*
 * Downloads the Sigma and YARA rules into a private staging directory, copies them to the
 * configured rule directories and records the outcome. Each engine passes through download and
 * write_engine, which turn a failure into error text, so one engine failing does not stop the
 * other. sync_rules merges the two results, installs what was written, removes the staging
 * directory and calls record_outcome last.
 */
#include "common/server/rules_sync_command.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "common/agent/sender_status.hpp"
#include "common/config/config_readers.hpp"
#include "common/config/sender_config.hpp"
#include "common/host/pkexec.hpp"
#include "common/host/process.hpp"
#include "common/server/copy_dir_files.hpp"
#include "common/server/file_write.hpp"
#include "common/server/remove_tree.hpp"
#include "common/server/rfc3339_time.hpp"
#include "common/server/rules_sync.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;

struct EngineResult {
  uint64_t written = 0;
  std::vector<std::string> errors;
};

Result<DownloadedRules> download(const SenderConfig& sender, const char* engine, const fs::path& dir) {
  return download_rules(sender.server_url, sender.api_key, engine, "linux", dir, sender.verify_tls);
}

// A failed download becomes zero files and one error, the same shape as a partly failed write, so
// sync_rules merges both cases alike.
EngineResult write_engine(const fs::path& dir, const Result<DownloadedRules>& downloaded) {
  if (!downloaded) return {0, {downloaded.error()}};
  SyncOutcome outcome = write_downloaded_rules(dir, *downloaded);
  return {outcome.written, std::move(outcome.errors)};
}

// The Sigma files are written while YARA downloads: the two touch different
// directories and neither waits on the other's outcome.
std::pair<EngineResult, EngineResult> download_both(const SenderConfig& sender, const fs::path& sigma_dir,
                                                    const fs::path& yara_dir) {
  const Result<DownloadedRules> sigma = download(sender, "sigma", sigma_dir);
  // The writer thread fills this by reference, so it must not be read or moved from before the
  // join below.
  EngineResult sigma_result;
  std::thread sigma_writer;
  try {
    sigma_writer = std::thread([&] { sigma_result = write_engine(sigma_dir, sigma); });
  } catch (const std::system_error&) {
    sigma_result = write_engine(sigma_dir, sigma);  // no thread to be had: one after the other
  }
  const Result<DownloadedRules> yara = download(sender, "yara", yara_dir);
  EngineResult yara_result = write_engine(yara_dir, yara);
  // Not joinable when the thread could not start, since the write then already ran in place. The
  // join must precede the return, which moves out of sigma_result.
  if (sigma_writer.joinable()) sigma_writer.join();
  return {std::move(sigma_result), std::move(yara_result)};
}

void record_outcome(const HostPaths& paths, const RulesSyncAnswer& answer,
                    std::chrono::system_clock::time_point when) {
  SyncStatus sync;
  sync.timestamp = rfc3339_utc(when);
  sync.success = answer.errors.empty();
  sync.sigma_count = answer.sigma_downloaded;
  sync.yara_count = answer.yara_downloaded;
  // Counts of 120 and 30 without errors read "Sigma: 120, YARA: 30"; two errors read "2 erreurs",
  // with the counts still in their own fields.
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
  // This failure returns before record_outcome, so no status is written for it. Later failures go
  // into answer.errors and are recorded.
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

    // When neither engine wrote a file, the installed rules stay untouched.
    if (answer.sigma_downloaded + answer.yara_downloaded > 0) {
      // A failed Sigma copy skips the YARA one, so the fallback has to repeat both.
      const bool direct =
          copy_dir_files(sigma_stage, rules_dirs.sigma) && copy_dir_files(yara_stage, rules_dirs.yara);
      // The "/." suffix makes cp copy the contents of the staging directory, not a nested "sigma"
      // or "yara" directory.
      if (!direct) {
        // Both engines go through the privileged copy; its outcome is not
        // part of the answer.
        (void)run_pkexec("cp", {"-r", sigma_stage.string() + "/.", rules_dirs.sigma.string()});
        (void)run_pkexec("cp", {"-r", yara_stage.string() + "/.", rules_dirs.yara.string()});
      }
    }
    remove_tree(*staging);
  }

  // now() is called only here, so the timestamp marks the end of the sync.
  record_outcome(paths, answer, now());
  return answer;
}

}  // namespace quorel
