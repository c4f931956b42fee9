// Times the rules synchronisation against curl fetching the same pages.
// A loopback management server serves 10,000 Sigma rules and 2,000 YARA
// rules under each of the three tiers; sync_rules_cmd's body downloads,
// stages, installs and records them into a temporary root, while curl (one
// process, one connection, the same eight page addresses) writes each page
// to a file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/host/process.hpp"
#include "common/server/rules_sync_command.hpp"
#include "tests/server/management_server.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;

struct Setup {
  testing::ManagementServer server;
  testing::TempRoot root;
  HostPaths paths = root.host();
  std::vector<std::string> page_urls;

  Setup() {
    testing::RuleCatalog catalog;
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

}  // namespace
}  // namespace quorel

BENCHMARK_MAIN();
