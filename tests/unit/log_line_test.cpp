/*
 * Holds read_log_line to two measures: a table of lines with the verdict expected for each, and a
 * comparison with Json::parse over lines made by random edits. In the comparison both readers get
 * the same line and must agree on whether it is JSON. When both accept it, fields_of takes the
 * expected fields from the parsed value and they are compared one by one. The random generator has
 * a fixed seed, so a failing line comes up again on the next run.
 */
#include "common/agent/log_line.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/agent/byte_scan.hpp"
#include "common/core/json.hpp"

namespace quorel {
namespace {

// Gives depth opening brackets followed by as many closing ones, so nested(2) is "[[]]". Depth 0
// gives an empty string, which is not a JSON value.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Objects and arrays share one nesting limit of 127 levels: nested(127) passes alone, but inside
// an object just nested(126) does. Integers may pass the 64-bit range as long as a double can hold
// them, so 300 nines are accepted and 400 are refused. A high surrogate escape needs a low one
// right after it. The last case gives its length of 3 because the NUL would otherwise end the
// string.
TEST(ReadLogLine, Grammar) {
  struct Case {
    std::string line;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {" \t\r\n{ } \n", true},
      {"\f{}", false},  // form feed is no JSON white space
      {"[1,2,{\"a\":[true,false,null]}]", true},
      {"\"text\"", true},
      {"-0", true},
      {"0.0e0", true},
      {"2E-3", true},
      {"1e-400", true},  // too small for a double: zero
      {"1e400", false},  // too large for a double
      {"-" + std::string(400, '9'), false},
      {"0." + std::string(400, '0') + "1", true},
      {std::string(300, '9'), true},
      {"-9223372036854775809", true},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"-", false},
      {"1e", false},
      {"1e+", false},
      {"+1", false},
      {"\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\\"", true},
      {"\"\\ud83d\"", false},
      {"\"\\ude00\"", false},
      {"\"\\ud83dx\"", false},
      {"\"\\ud83d\\u0041\"", false},
      {"\"\\u12G4\"", false},
      {"\"\\x\"", false},
      {"\"a\tb\"", false},  // a raw control character
      {"\"a\x7F\"", true},
      {"\"open", false},
      {"tru", false},
      {"nul", false},
      {"[1,]", false},
      {"{,}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"{1:2}", false},
      {"[1 2]", false},
      {"{\"a\":1}}", false},
      {"{} {}", false},
      {"", false},
      {nested(127), true},
      {nested(128), false},
      {"{\"a\":" + nested(126) + "}", true},
      {"{\"a\":" + nested(127) + "}", false},
      {std::string(1000000, '['), false},
      {"\xEF\xBB\xBF{}", false},
      {std::string("{}\0", 3), false},
  };
  // The message shows 60 bytes at most, since one of the lines is a million bytes long.
  for (const auto& c : cases)
    EXPECT_EQ(read_log_line(c.line).has_value(), c.accepted) << c.line.substr(0, 60);
}

// The fields as a JSON reader's value gives them: top-level members by
// exact name, the last of a repeated member.
LogLineFields fields_of(const Json& v) {
  LogLineFields f;
  if (!v.is_object()) return f;
  // A member that is missing or is not a string reads as the empty string.
  const auto text = [&](const char* name) {
    const auto it = v.find(name);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The library stores -3 as a signed integer and 1e2 or 18446744073709551616 as a floating point
  // number, so none of them counts as a number here.
  const auto number = [&](const char* name) -> std::optional<uint64_t> {
    const auto it = v.find(name);
    if (it == v.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
  };
  f.timestamp = text("timestamp");
  f.log_name = text("log_name");
  f.provider_name = text("provider_name");
  f.machine_name = text("machine_name");
  // A missing event_id or level becomes 0, while record_id stays empty so that it can be told from
  // a real 0.
  f.event_id = number("event_id").value_or(0);
  f.level = number("level").value_or(0);
  f.record_id = number("record_id");
  return f;
}

// Lines near valid ones, made by small edits, are accepted or refused as a
// general JSON reader does, and give the same fields.
TEST(ReadLogLine, AgreesWithAJsonReader) {
  // The seeds cover a full record, repeated and escaped member names with values of the wrong
  // kind, a top-level array, and integers at and just past the largest 64-bit value.
  const std::string seeds[] = {
      R"({"timestamp":"2026-12-01T00:00:00Z","log_name":"journald","event_id":4624,"provider_name":"sshd","level":4,)"
      R"("machine_name":"h","record_id":77,"message":"a \"b\" \u00e9"})",
      R"({"level":5,"level":"x","log_name":"a","log\u005fname":"b","record_id":1e2,"event_id":-3,"x":[1,{"y":null}]})",
      R"([{"level":1},"s",-0.5e-3,true])",
      R"({"record_id":18446744073709551615,"event_id":18446744073709551616,"level":0})",
  };
  std::mt19937 rng(7);
  const std::string alphabet = "{}[]\":,.-+eE0159 \\u\ttfnrl";
  // Counts the lines that both readers accept, out of 12000 made. Without it the test could pass
  // with nearly all lines refused and hardly a field compared.
  int compared = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string line = seed;
      for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
        // The position may be one past the end: an insertion there appends, while the other two
        // edits leave the line as it is.
        const size_t at = rng() % (line.size() + 1);
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 3) {
          case 0:
            if (at < line.size()) line.erase(at, 1);
            break;
          case 1:
            line.insert(at, 1, c);
            break;
          default:
            if (at < line.size()) line[at] = c;
            break;
        }
      }
      if (!is_whole_utf8(line)) continue;
      const auto got = read_log_line(line);
      // With exceptions off, a failed parse returns a discarded value, which can be compared with
      // an empty result.
      const Json reference = Json::parse(line, nullptr, /*allow_exceptions=*/false);
      ASSERT_EQ(got.has_value(), !reference.is_discarded()) << line;
      if (!got) continue;
      const LogLineFields want = fields_of(reference);
      EXPECT_EQ(got->timestamp, want.timestamp) << line;
      EXPECT_EQ(got->log_name, want.log_name) << line;
      EXPECT_EQ(got->provider_name, want.provider_name) << line;
      EXPECT_EQ(got->machine_name, want.machine_name) << line;
      EXPECT_EQ(got->event_id, want.event_id) << line;
      EXPECT_EQ(got->level, want.level) << line;
      EXPECT_EQ(got->record_id, want.record_id) << line;
      ++compared;
    }
  }
  EXPECT_GT(compared, 500);  // the edits leave enough valid lines to compare
}

}  // namespace
}  // namespace quorel
