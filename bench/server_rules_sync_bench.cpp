// Times the rules synchronisation against curl fetching the same pages.
// A loopback management server serves 10,000 Sigma rules and 2,000 YARA
// rules under each of the three tiers; sync_rules_cmd's body downloads,
// stages, installs and records them into a temporary root, while curl
// fetches the same eight page addresses from the same server and writes each
// page to a file: one process with one connection for all eight, and one
// process per page.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/host/process.hpp"
#include "common/host/copy_dir_files.hpp"
#include "common/host/file_write.hpp"
#include "common/server/http_client.hpp"
#include "common/host/remove_tree.hpp"
#include "common/server/rule_list.hpp"
#include "common/server/rules_sync.hpp"
#include "common/actions/rules_sync_command.hpp"
#include "tests/server/management_server.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;

struct Setup {
  testing::ManagementServer server;
  testing::TempRoot root;
  testing::RuleCatalog catalog;
  HostPaths paths = root.host();
  std::vector<std::string> page_urls;

  Setup() {
    catalog.add_numbered("sigma", "", 10000, "sigma_rule_");
    for (const char* tier : {"prevent", "detect", "analyze"}) {
      catalog.add_numbered("yara", tier, 2000, std::string("yara_") + tier + "_");
    }
    server.serve_rules(catalog);
    fs::create_directories(paths.tmp_dir);
    root.write(paths.config_file,
               "[sender]\nserver_url = \"" + server.base_url() + "\"\napi_key = \"bench\"\n");
    for (int offset = 0; offset < 10000; offset += 2000) {
      page_urls.push_back(server.base_url() +
                          "/rules/sigma/linux?limit=2000&offset=" + std::to_string(offset));
    }
    for (const char* tier : {"prevent", "detect", "analyze"}) {
      page_urls.push_back(server.base_url() + "/rules/yara/linux?limit=2000&offset=0&tier=" + tier);
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_SyncRulesCmd(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto answer = sync_rules(s.paths, [] { return std::chrono::system_clock::now(); });
    if (!answer || !answer->errors.empty() || answer->sigma_downloaded != 10000 ||
        answer->yara_downloaded != 6000) {
      state.SkipWithError("synchronisation did not bring every rule");
      break;
    }
  }
}
BENCHMARK(BM_SyncRulesCmd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The two downloads alone: requests, reading, de-duplication and the 16,000
// rule files written into a staging directory, without the install.
void BM_RulesSyncBothEngines(benchmark::State& state) {
  auto& s = setup();
  const fs::path stage = s.root.path() / "stage";
  for (auto _ : state) {
    auto sigma = rules_sync(s.server.base_url(), "bench", "sigma", "linux", stage / "sigma", true);
    auto yara = rules_sync(s.server.base_url(), "bench", "yara", "linux", stage / "yara", true);
    if (!sigma || !yara || sigma->written + yara->written != 16000) {
      state.SkipWithError("download did not bring every rule");
      break;
    }
  }
}
BENCHMARK(BM_RulesSyncBothEngines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The requests and the reading alone: both engines downloaded, no file written.
void BM_DownloadBothEngines(benchmark::State& state) {
  auto& s = setup();
  const fs::path stage = s.root.path() / "stage-download";
  for (auto _ : state) {
    auto sigma = download_rules(s.server.base_url(), "bench", "sigma", "linux", stage / "sigma", true);
    auto yara = download_rules(s.server.base_url(), "bench", "yara", "linux", stage / "yara", true);
    if (!sigma || !yara || sigma->rule_count() + yara->rule_count() != 16000) {
      state.SkipWithError("download did not bring every rule");
      break;
    }
  }
}
BENCHMARK(BM_DownloadBothEngines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The install and the clean-up alone (staging is done before each timed
// part): a staged tree of 16,000 files copied into rule directories that
// already hold them, then removed.
void BM_InstallAndRemove(benchmark::State& state) {
  auto& s = setup();
  const fs::path stage = s.root.path() / "stage-install";
  auto sigma = download_rules(s.server.base_url(), "bench", "sigma", "linux", stage / "sigma", true);
  auto yara = download_rules(s.server.base_url(), "bench", "yara", "linux", stage / "yara", true);
  const fs::path installed = s.root.path() / "installed";
  double copy_seconds = 0;
  double remove_seconds = 0;
  for (auto _ : state) {
    fs::create_directories(stage / "sigma");
    fs::create_directories(stage / "yara");
    if (write_downloaded_rules(stage / "sigma", *sigma).written +
            write_downloaded_rules(stage / "yara", *yara).written !=
        16000) {
      state.SkipWithError("staging failed");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool copied = copy_dir_files(stage / "sigma", installed / "sigma") &&
                        copy_dir_files(stage / "yara", installed / "yara");
    const auto copied_at = std::chrono::steady_clock::now();
    remove_tree(stage);
    copy_seconds += std::chrono::duration<double>(copied_at - start).count();
    remove_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - copied_at).count();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!copied) {
      state.SkipWithError("install failed");
      break;
    }
  }
  state.counters["copy_ms"] = benchmark::Counter(copy_seconds * 1000 / state.iterations());
  state.counters["remove_ms"] = benchmark::Counter(remove_seconds * 1000 / state.iterations());
}
BENCHMARK(BM_InstallAndRemove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Reading the eight page bodies, fetched once beforehand: the reader's share.
void BM_ReadPageBodies(benchmark::State& state) {
  auto& s = setup();
  std::vector<std::string> bodies;
  auto client = HttpClient::build({});
  for (const auto& url : s.page_urls) bodies.push_back(client->send(http_get(url)).body);
  for (auto _ : state) {
    size_t rules = 0;
    for (const auto& body : bodies) rules += parse_rules_response(body)->rules.size();
    benchmark::DoNotOptimize(rules);
  }
}
BENCHMARK(BM_ReadPageBodies)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The file-system floor of the command: the same 16,000 rule texts created
// in a fresh directory, written again over existing files, and removed (the
// staging, the install and the clean-up), with no network or reading at all.
void BM_FileFloor(benchmark::State& state) {
  auto& s = setup();
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* engine : {"sigma", "yara"}) {
    for (const char* tier : {"", "prevent", "detect", "analyze"}) {
      for (const auto& rule : s.catalog.rules(engine, tier)) {
        files.emplace_back(rule["filename"].get<std::string>(), rule["content"].get<std::string>());
      }
    }
  }
  const fs::path installed = s.root.path() / "floor-installed";
  fs::create_directories(installed);
  for (auto _ : state) {
    const fs::path fresh = s.root.path() / "floor-fresh";
    fs::create_directories(fresh);
    for (const auto& [name, content] : files) {
      (void)write_file_replacing(fresh / name, content);
      (void)write_file_replacing(installed / name, content);
    }
    fs::remove_all(fresh);
  }
}
BENCHMARK(BM_FileFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CurlSamePages(benchmark::State& state) {
  auto& s = setup();
  const fs::path out = s.root.path() / "curl";
  fs::create_directories(out);
  std::vector<std::string> args = {"-sS", "--fail", "-H", "x-edr-api-key: bench"};
  for (size_t i = 0; i < s.page_urls.size(); ++i) {
    args.push_back(s.page_urls[i]);
    args.push_back("-o");
    args.push_back((out / ("page" + std::to_string(i) + ".json")).string());
  }
  for (auto _ : state) {
    auto run = run_capture("curl", args);
    if (!run || !run->success()) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}
BENCHMARK(BM_CurlSamePages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same eight pages with one curl process (and connection) per page, one
// after the other.
void BM_CurlProcessPerPage(benchmark::State& state) {
  auto& s = setup();
  const fs::path out = s.root.path() / "curl-each";
  fs::create_directories(out);
  std::vector<std::vector<std::string>> runs;
  for (size_t i = 0; i < s.page_urls.size(); ++i) {
    runs.push_back({"-sS", "--fail", "-H", "x-edr-api-key: bench", s.page_urls[i], "-o",
                    (out / ("page" + std::to_string(i) + ".json")).string()});
  }
  for (auto _ : state) {
    for (const auto& args : runs) {
      auto run = run_capture("curl", args);
      if (!run || !run->success()) {
        state.SkipWithError("curl failed");
        return;
      }
    }
  }
}
BENCHMARK(BM_CurlProcessPerPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace quorel

BENCHMARK_MAIN();
