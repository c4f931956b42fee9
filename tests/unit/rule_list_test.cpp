// The rule list answer in its wrapped and bare forms: accepted shapes,
// member kinds and defaults, and the failure texts that reach the download.
#include "common/server/rule_list.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

// Turns an absent value into null, so that the expected texts can show it.
template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Writes out the members of an entry, with null for the absent ones. action_tier is no optional
// and always has a value; other appears just when it holds something.
Json entry_json(const RuleEntry& e) {
  Json j = Json::object();
  j["source"] = opt(e.source);
  j["content"] = opt(e.content);
  j["filename"] = opt(e.filename);
  j["filepath"] = opt(e.filepath);
  j["platform"] = opt(e.platform);
  j["platforms"] = opt(e.platforms);
  j["severity"] = opt(e.severity);
  j["rule_name"] = opt(e.rule_name);
  j["action_tier"] = e.action_tier;
  j["confidence_score"] = opt(e.confidence_score);
  j["estimated_fp_rate"] = opt(e.estimated_fp_rate);
  if (!e.other.empty()) j["other"] = Json(e.other);
  return j;
}

// Only the members a case sets, for short expectations.
Json short_entry(const RuleEntry& e) {
  // The loop below runs over references into this value, so it needs a name and must live until
  // the loop ends.
  Json full = entry_json(e);
  Json j = Json::object();
  for (auto& [k, v] : full.items()) {
    // A tier of "analyze" is the default and is dropped as well. A rule that states it therefore
    // looks the same here as one that leaves it out.
    if (!v.is_null() && !(k == "action_tier" && v == "analyze")) j[k] = v;
  }
  return j;
}

Json entries_json(const std::vector<RuleEntry>& rules) {
  Json j = Json::array();
  for (const RuleEntry& e : rules) j.push_back(short_entry(e));
  return j;
}

// Gives the parsed page as compact text, or the failure text after "error: ", so one string
// comparison covers both outcomes. The four members beside the rules are shown even when they are
// null.
std::string page(std::string_view body) {
  const auto r = parse_rules_response(body);
  if (!r.ok()) return "error: " + r.error();
  Json j = Json::object();
  j["platform"] = opt(r->platform);
  j["tier"] = opt(r->tier);
  j["count"] = opt(r->count);
  j["total"] = opt(r->total);
  j["rules"] = entries_json(r->rules);
  return to_compact(j);
}

// The same for the bare form, where the answer is the list itself and has no page members.
std::string bare(std::string_view body) {
  const auto r = parse_rule_list(body);
  return r.ok() ? to_compact(entries_json(*r)) : "error: " + r.error();
}

// One body goes to both parsers, and each has its own expected text.
struct Case {
  std::string body;
  std::string page;  // parse_rules_response
  std::string bare;  // parse_rule_list
};

// The text of a page that has no rules and none of its optional members.
constexpr const char* kEmptyPage = R"({"platform":null,"tier":null,"count":null,"total":null,"rules":[]})";

// The column is the number of bytes read on the line when the failure is noticed. A wrong scalar
// is reported after its last byte and a wrong array or object before its bracket: in
// {"rules":null} the column is 9 + 4 = 13, in {"rules":{}} it is 9. Unknown page members may
// repeat, but a second "rules" is refused right after its name. A page may also be an array of
// exactly five values in the order platform, tier, count, total, rules.
TEST(RuleList, BothFormsAcceptTheirShapesAndRefuseTheOther) {
  // The bare parser refuses an object at its opening brace, before it reads on. The text is
  // therefore the same whatever the object holds or whatever follows it.
  const std::string not_a_list_of_rules = "error: invalid type: map, expected a sequence at line 1 column 0";
  const Case cases[] = {
      {"", "error: EOF while parsing a value at line 1 column 0",
       "error: EOF while parsing a value at line 1 column 0"},
      {" \n\t\r ", "error: EOF while parsing a value at line 2 column 3",
       "error: EOF while parsing a value at line 2 column 3"},
      {R"({"rules":[]})", kEmptyPage, not_a_list_of_rules},
      {R"({"rules":[],"total":null})", kEmptyPage, not_a_list_of_rules},
      {R"({"total":3})", "error: missing field `rules` at line 1 column 11", not_a_list_of_rules},
      {R"({"Rules":[]})", "error: missing field `rules` at line 1 column 12", not_a_list_of_rules},
      {R"({"rules":[],"rules":[]})", "error: duplicate field `rules` at line 1 column 19",
       not_a_list_of_rules},
      {R"({"x":1,"rules":[],"x":{"y":[1,2]}})", kEmptyPage, not_a_list_of_rules},
      {R"({"\u0072ules":[],"total":7})", R"({"platform":null,"tier":null,"count":null,"total":7,"rules":[]})",
       not_a_list_of_rules},
      {R"({"platform":"linux","tier":"detect","count":1,"total":2,"rules":[{"filename":"a.yml"}]})",
       R"({"platform":"linux","tier":"detect","count":1,"total":2,"rules":[{"filename":"a.yml"}]})",
       not_a_list_of_rules},
      {"{\"rules\":[]}x", "error: trailing characters at line 1 column 13",
       "error: invalid type: map, expected a sequence at line 1 column 0"},
      {"{\"rules\":[]}\n\n  \n", kEmptyPage, not_a_list_of_rules},
      {"{\"rules\":[]} {}", "error: trailing characters at line 1 column 14", not_a_list_of_rules},
      {R"({"rules":{}})", "error: invalid type: map, expected a sequence at line 1 column 9",
       not_a_list_of_rules},
      {R"({"rules":null})", "error: invalid type: null, expected a sequence at line 1 column 13",
       not_a_list_of_rules},
      {R"({"rules":[],"total":-1})", "error: invalid value: integer `-1`, expected u64 at line 1 column 22",
       not_a_list_of_rules},
      {R"({"rules":[],"count":"3"})", R"(error: invalid type: string "3", expected u64 at line 1 column 23)",
       not_a_list_of_rules},
      {R"({"rules":[],"tier":3})", "error: invalid type: integer `3`, expected a string at line 1 column 20",
       not_a_list_of_rules},
      {R"({"rules":[)", "error: EOF while parsing a list at line 1 column 10", not_a_list_of_rules},
      // Positional pages.
      {R"(["linux",null,3,3,[]])", R"({"platform":"linux","tier":null,"count":3,"total":3,"rules":[]})",
       "error: invalid type: string \"linux\", expected struct RuleEntry at line 1 column 8"},
      {R"(["linux",null,3])",
       "error: invalid length 3, expected struct RulesResponse with 5 elements at line 1 column 16",
       "error: invalid type: string \"linux\", expected struct RuleEntry at line 1 column 8"},
      {R"(["linux",null,3,3,[],1])", "error: trailing characters at line 1 column 22",
       "error: invalid type: string \"linux\", expected struct RuleEntry at line 1 column 8"},
      {R"(["linux",null,3,3,null])", "error: invalid type: null, expected a sequence at line 1 column 22",
       "error: invalid type: string \"linux\", expected struct RuleEntry at line 1 column 8"},
      {R"([{"filename":"a.yml"}])", "error: invalid type: map, expected a string at line 1 column 1",
       R"([{"filename":"a.yml"}])"},
      {"[]", "error: invalid length 0, expected struct RulesResponse with 5 elements at line 1 column 2",
       "[]"},
      {R"("rules")",
       R"(error: invalid type: string "rules", expected struct RulesResponse at line 1 column 7)",
       R"(error: invalid type: string "rules", expected a sequence at line 1 column 7)"},
      {"null", "error: invalid type: null, expected struct RulesResponse at line 1 column 4",
       "error: invalid type: null, expected a sequence at line 1 column 4"},
      {"[[]]", "error: invalid type: sequence, expected a string at line 1 column 1",
       "error: invalid type: sequence, expected struct RuleEntry at line 1 column 1"},
      {"[{}] x", "error: invalid type: map, expected a string at line 1 column 1",
       "error: trailing characters at line 1 column 6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page(c.body), c.page) << c.body;
    EXPECT_EQ(bare(c.body), c.bare) << c.body;
  }
}

// Members known to the reader may stand once, and null means absent for the optional ones but is
// an error for action_tier. confidence_score must fit 32 bits unsigned: 4294967295 passes and
// 4294967296 does not. Unknown names, which include known ones in another case such as "Filename",
// are gathered in other, where a repeated name keeps its last value.
TEST(RuleList, RuleMembersTheirKindsAndDefaults) {
  struct RuleCase {
    std::string rule;
    std::string expected;  // the entry's set members, or the failure
  };
  const RuleCase cases[] = {
      {"{}", "{}"},
      {R"({"action_tier":"prevent"})", R"({"action_tier":"prevent"})"},
      {R"({"action_tier":null})", "error: invalid type: null, expected a string at line 1 column 29"},
      {R"({"confidence_score":90})", R"({"confidence_score":90})"},
      {R"({"confidence_score":null})", "{}"},
      {R"({"confidence_score":4294967295})", R"({"confidence_score":4294967295})"},
      {R"({"confidence_score":-1})", "error: invalid value: integer `-1`, expected u32 at line 1 column 32"},
      {R"({"confidence_score":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {R"({"confidence_score":90.5})",
       "error: invalid type: floating point `90.5`, expected u32 at line 1 column 34"},
      {R"({"estimated_fp_rate":"0.02"})", R"({"estimated_fp_rate":"0.02"})"},
      {R"({"estimated_fp_rate":0.02})",
       "error: invalid type: floating point `0.02`, expected a string at line 1 column 35"},
      {R"({"platforms":["linux","windows"]})", R"({"platforms":["linux","windows"]})"},
      {R"({"platforms":["linux",3]})",
       "error: invalid type: integer `3`, expected a string at line 1 column 33"},
      {R"({"platforms":null,"severity":null,"rule_name":null})", "{}"},
      {R"({"content":5})", "error: invalid type: integer `5`, expected a string at line 1 column 22"},
      {R"({"filename":"a","filename":"b"})", "error: duplicate field `filename` at line 1 column 36"},
      {R"({"x":{"y":{"z":[1]}},"x":2,"Filename":"f"})", R"({"other":{"Filename":"f","x":2}})"},
      {R"({"source":"s","content":"c","filename":"f","filepath":"p","platform":"linux","severity":"high",)"
       R"("rule_name":"r"})",
       R"({"source":"s","content":"c","filename":"f","filepath":"p","platform":"linux","severity":"high",)"
       R"("rule_name":"r"})"},
      {"[]", "error: invalid type: sequence, expected struct RuleEntry at line 1 column 10"},
      {"\"r\"", "error: invalid type: string \"r\", expected struct RuleEntry at line 1 column 13"},
  };
  for (const RuleCase& c : cases) {
    // The wrapper puts 10 bytes before the rule, so a failure 19 bytes into the rule, as with a
    // null action_tier, is reported at column 29.
    const std::string body = R"({"rules":[)" + c.rule + "]}";
    const auto r = parse_rules_response(body);
    // A count other than one is reported as text, which keeps the index below within the list.
    const std::string got = !r.ok()                ? "error: " + r.error()
                            : r->rules.size() != 1 ? "rules: " + std::to_string(r->rules.size())
                                                   : to_compact(short_entry(r->rules[0]));
    EXPECT_EQ(got, c.expected) << body;
    // The bare list reads its rules with the same reader (positions shift by
    // the nine bytes of the wrapper).
    const auto list = parse_rule_list("[" + c.rule + "]");
    // Just the outcome is compared, because the positions in the failure texts differ between the
    // two forms.
    EXPECT_EQ(list.ok(), r.ok()) << c.rule;
  }
}

// The limit is 127 open levels. It holds for what a rule keeps, unknown members included, but not
// for page members that are passed over.
TEST(RuleList, NestingLimitSparesOnlyTheSkippedMembersOfAPage) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Page, list and rule take three levels: a kept member may open 124 more.
  EXPECT_TRUE(parse_rules_response(R"({"rules":[{"x":)" + nested(124) + "}]}").ok());
  // 15 bytes stand before the first bracket of the member, and its 125th bracket is the 128th
  // level. The failure is reported there, at column 15 + 125 = 140.
  EXPECT_EQ(parse_rules_response(R"({"rules":[{"x":)" + nested(125) + "}]}").error(),
            "recursion limit exceeded at line 1 column 140");
  // The bare list has the same kind of limit, so very deep input ends in an error and not in an
  // exhausted stack.
  EXPECT_FALSE(parse_rule_list(R"([{"x":)" + nested(200000) + "}]").ok());
  // A skipped member of the page is not limited, however deep.
  const auto deep = parse_rules_response(R"({"extra":)" + nested(100000) + R"(,"rules":[{"filename":"a"}]})");
  // The result must be a success before its rules are read; the error text is shown if it is not.
  ASSERT_TRUE(deep.ok()) << deep.error();
  EXPECT_EQ(deep->rules.size(), 1u);
}

// Covers two kinds of size: many small rules in one page, and one rule with a very long string.
TEST(RuleList, LargePagesKeepEveryRuleInOrder) {
  std::string body = R"({"total":10000,"rules":[)";
  for (int i = 0; i < 10000; ++i) {
    if (i) body += ',';
    // In a raw string \n stays a backslash and an n, so the body holds a JSON escape. The reader
    // turns it into a line feed, which the check on the last rule's content expects.
    body += R"({"filename":"r)" + std::to_string(i) + R"(.yml","content":"title: x\n"})";
  }
  body += "]}";
  const auto r = parse_rules_response(body);
  ASSERT_TRUE(r.ok()) << r.error();
  // The count is asserted before front and back are read, since both need a list that is not
  // empty.
  ASSERT_EQ(r->rules.size(), 10000u);
  EXPECT_EQ(r->rules.front().filename, "r0.yml");
  EXPECT_EQ(r->rules.back().filename, "r9999.yml");
  EXPECT_EQ(r->rules.back().content, "title: x\n");

  // 100u << 20 is 104857600 bytes, held in a single member.
  const std::string big(100u << 20, 'a');
  const auto one = parse_rule_list(R"([{"content":")" + big + "\"}]");
  ASSERT_TRUE(one.ok()) << one.error();
  // Comparing the sizes keeps a failure message from printing the whole string.
  EXPECT_EQ(one->at(0).content->size(), big.size());
}

}  // namespace
}  // namespace quorel
