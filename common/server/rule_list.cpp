/*
 * Describes rule entries and pages as static record tables and reads whole bodies through them.
 * The rules member of a page and the bare list meet in read_rule_entries, so an entry is held to
 * the same rules in both forms. Neither parse function tries the other's form; a caller that
 * accepts both has to call them in turn.
 */
#include "common/server/rule_list.hpp"

#include "common/json/json_record.hpp"

namespace quorel {
namespace {

const json::Record<RuleEntry>& rule_entry_record() {
  // An entry has no positional form, unlike a page. One that lacks action_tier, such as
  // {"content":"x"}, comes out with "analyze".
  static const json::Record<RuleEntry> record =
      json::Record<RuleEntry>{
          "RuleEntry",
          {
              json::field("source", &RuleEntry::source),
              json::field("content", &RuleEntry::content),
              json::field("filename", &RuleEntry::filename),
              json::field("filepath", &RuleEntry::filepath),
              json::field("platform", &RuleEntry::platform),
              json::field("platforms", &RuleEntry::platforms, json::optional(json::list(json::text))),
              json::field("severity", &RuleEntry::severity),
              json::field("rule_name", &RuleEntry::rule_name),
              json::field("action_tier", &RuleEntry::action_tier).with_default("analyze"),
              json::field("confidence_score", &RuleEntry::confidence_score),
              json::field("estimated_fp_rate", &RuleEntry::estimated_fp_rate),
          }}
          .objects_only()
          .keep_others(&RuleEntry::other);
  return record;
}

// `read_rule_entries` as a kind of the record reader.
struct RuleEntriesKind {
  using value_type = std::vector<RuleEntry>;
  // Forwards to the public function, which lets the rules field and parse_rule_list share its list
  // reader.
  bool read(json::Parser& p, value_type& out) const { return read_rule_entries(p, out); }
};

// Other members of a page are skipped, however deep they nest; the five
// listed ones must all be given in the positional form.
const json::Record<RulesResponse>& rules_response_record() {
  // The order of the fields is part of the format: ["linux","detect",1,1,[]] fills platform, tier,
  // count, total and rules in turn, so moving a field changes what the array form means.
  static const json::Record<RulesResponse> record{
      "RulesResponse",
      {
          json::field("platform", &RulesResponse::platform),
          json::field("tier", &RulesResponse::tier),
          json::field("count", &RulesResponse::count),
          json::field("total", &RulesResponse::total),
          json::field("rules", &RulesResponse::rules, RuleEntriesKind{}),
      }};
  return record;
}

}  // namespace

bool read_rule_entries(json::Parser& p, std::vector<RuleEntry>& out) {
  static const auto entries = json::list(rule_entry_record());
  return entries.read(p, out);
}

Result<RulesResponse> parse_rules_response(std::string_view body) {
  return json::read_document(body, rules_response_record());
}

Result<std::vector<RuleEntry>> parse_rule_list(std::string_view body) {
  return json::read_document(body, RuleEntriesKind{});
}

}  // namespace quorel
