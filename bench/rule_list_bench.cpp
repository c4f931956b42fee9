// Reading one page of the rules download: the strict rule list reader
// against nlohmann's parser building a plain value from the same body.
//
//   rule_list_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <string>

#include "common/core/json.hpp"
#include "common/server/rule_list.hpp"

namespace {

using namespace quorel;

// A page of `rules` YARA rules of about 2 KiB each, as the server lists them.
std::string page_body(int rules) {
  std::string rule_text = "rule r { strings: $a = \\\"x\\\" condition: $a }\\n";
  while (rule_text.size() < 2048) rule_text += "// padding of the rule body to a realistic size\\n";
  std::string body = R"({"platform":"linux","tier":"detect","count":)" + std::to_string(rules) +
                     R"(,"total":6000,"rules":[)";
  for (int i = 0; i < rules; ++i) {
    if (i) body += ',';
    body += R"({"source":"feed","content":")" + rule_text + R"(","filename":"rule_)" + std::to_string(i) +
            R"(.yar","filepath":"yara/detect/rule_)" + std::to_string(i) +
            R"(.yar","platform":"linux","platforms":["linux"],"severity":"high","rule_name":"r)" +
            std::to_string(i) +
            R"(","action_tier":"detect","confidence_score":80,"estimated_fp_rate":"0.01","author":"x"})";
  }
  return body + "]}";
}

void BM_ParseRulesResponse(benchmark::State& state) {
  const std::string body = page_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto page = parse_rules_response(body);
    if (!page.ok()) state.SkipWithError(page.error().c_str());
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string body = page_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json value = Json::parse(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_ParseRulesResponse)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
