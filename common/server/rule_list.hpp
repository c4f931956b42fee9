#pragma once
// The management server's answer to one page of the rules download, in its
// two accepted forms: the wrapped `RulesResponse` (an object, or an array of
// its five values in member order) and the bare list of `RuleEntry` objects.
// Both are read strictly: a wrong kind, a repeated listed member or anything
// but white space after the document fails the whole body with one text,
// "<reason> at line L column C"; no partial page is ever returned.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "common/json/json_parser.hpp"

namespace quorel {

// One rule as the server lists it. Absent and null optional members are
// both nothing; members of other names are kept, by name, in `other`.
struct RuleEntry {
  std::optional<std::string> source;
  std::optional<std::string> content;
  std::optional<std::string> filename;
  std::optional<std::string> filepath;
  std::optional<std::string> platform;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::string> severity;
  std::optional<std::string> rule_name;
  std::string action_tier = "analyze";  // null is refused
  std::optional<uint32_t> confidence_score;
  std::optional<std::string> estimated_fp_rate;  // a text; a number is refused
  std::map<std::string, Json> other;
};

// One page of rules. `total` bounds the paging of the tier being downloaded.
struct RulesResponse {
  std::optional<std::string> platform;
  std::optional<std::string> tier;
  std::optional<uint64_t> count;
  std::optional<uint64_t> total;
  std::vector<RuleEntry> rules;
};

// The whole body as one `RulesResponse`, object or five-value array.
Result<RulesResponse> parse_rules_response(std::string_view body);
// The whole body as a bare array of `RuleEntry` objects.
Result<std::vector<RuleEntry>> parse_rule_list(std::string_view body);

// The one reader of a JSON array of `RuleEntry` objects, at the parser's
// position: the bare list and the `rules` member of a page both use it.
bool read_rule_entries(json::Parser& p, std::vector<RuleEntry>& out);

}  // namespace quorel
