/*
 * Checks how stored lines become entries for display: log_entry returns finished JSON text and
 * threat_entry a Json value, and both return nothing for a line that is not one JSON value. Two
 * small helpers turn either result into a string, so the tables compare exact text, member order
 * included. The last test covers log_entries and threat_entries, which put the entries of many
 * lines into one array.
 */
#include "common/agent/recent_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

// An entry's text begins with a brace, so "skipped" cannot be mistaken for one.
std::string compact_or_skipped(const std::optional<Json>& entry) {
  return entry ? to_compact(*entry) : "skipped";
}

// A log entry is text already and is compared as it stands, without a pass through the JSON
// library that could hide a difference in spelling.
std::string text_or_skipped(const std::optional<std::string>& entry) { return entry ? *entry : "skipped"; }

// Numbers are cut to their width and not refused: level keeps 8 bits, so 300 becomes 300 - 256 =
// 44, and event_id keeps 32 bits, so 4294967297 becomes 1. record_id keeps all 64 bits and turns
// null when it is missing or no unsigned integer, which includes -0. A valid line that is no
// object, such as 42, still gives an entry with default members.
TEST(LogEntry, MembersAndReductions) {
  // The six members before record_id at their default values, without the braces. A case adds the
  // braces and its own record_id.
  const std::string d =
      R"("timestamp":"","log_name":"","event_id":0,"provider_name":"","level":0,"machine_name":"",)";
  struct Case {
    std::string line;
    std::string entry;
  } cases[] = {
      {R"({"timestamp":"t","log_name":"journal","event_id":4624,"provider_name":"sshd","level":4,)"
       R"("machine_name":"h","record_id":77,"message":"x"})",
       R"({"timestamp":"t","log_name":"journal","event_id":4624,"provider_name":"sshd","level":4,)"
       R"("machine_name":"h","record_id":77})"},
      {R"({"level":300})",
       R"({"timestamp":"","log_name":"","event_id":0,"provider_name":"","level":44,"machine_name":"","record_id":null})"},
      {R"({"event_id":4294967297})",
       R"({"timestamp":"","log_name":"","event_id":1,"provider_name":"","level":0,"machine_name":"","record_id":null})"},
      {R"({"event_id":-1})", "{" + d + R"("record_id":null})"},
      {R"({"event_id":4.0})", "{" + d + R"("record_id":null})"},
      {R"({"event_id":"4"})", "{" + d + R"("record_id":null})"},
      {R"({"event_id":1e2})", "{" + d + R"("record_id":null})"},
      {R"({"record_id":18446744073709551615})", "{" + d + R"("record_id":18446744073709551615})"},
      {R"({"record_id":18446744073709551616})", "{" + d + R"("record_id":null})"},
      {R"({"record_id":-0})", "{" + d + R"("record_id":null})"},
      {R"({"timestamp":5,"log_name":null,"machine_name":["a"]})", "{" + d + R"("record_id":null})"},
      // Only top-level members count; a dotted or nested name is not a path.
      {R"({"x":{"timestamp":"inner","level":3},"y":[{"level":9}]})", "{" + d + R"("record_id":null})"},
      // A repeated member counts with its last value, whatever its kind.
      {R"({"level":5,"level":7,"log_name":"a","log_name":"b"})",
       R"({"timestamp":"","log_name":"b","event_id":0,"provider_name":"","level":7,"machine_name":"","record_id":null})"},
      {R"({"level":5,"level":"x","record_id":1,"record_id":{}})", "{" + d + R"("record_id":null})"},
      {R"({"log_name":"\u00e9\n"})",
       R"({"timestamp":"","log_name":"é\n","event_id":0,"provider_name":"","level":0,"machine_name":"","record_id":null})"},
      {"[1,2]", "{" + d + R"("record_id":null})"},
      {"42", "{" + d + R"("record_id":null})"},
      {R"({"level":4} )",
       R"({"timestamp":"","log_name":"","event_id":0,"provider_name":"","level":4,"machine_name":"","record_id":null})"},
      {R"({"level":4} {"level":5})", "skipped"},
      {R"({"level":4}x)", "skipped"},
      {R"({"level":4)", "skipped"},
      {R"({"level":01})", "skipped"},
      {R"({"n":)" + std::string(400, '7') + "}", "skipped"},
      {R"({"s":"\ud800"})", "skipped"},
      {std::string(128, '[') + std::string(128, ']'), "skipped"},
      {std::string("{\"level\":4}\0garbage", 19), "skipped"},
      {"\xEF\xBB\xBF{}", "skipped"},
      {"{\"log\\u005fname\":\"escaped key\"}",
       R"({"timestamp":"","log_name":"escaped key","event_id":0,"provider_name":"","level":0,"machine_name":"",)"
       R"("record_id":null})"},
      {"", "skipped"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_or_skipped(log_entry(c.line)), c.entry) << c.line;
}

// The entries are written as text directly: their strings are escaped as
// the JSON library escapes them, byte for byte.
TEST(LogEntry, StringsEscapedAsTheJsonLibraryWritesThem) {
  // Collects the escapes for the control characters 0x01 to 0x1f. NUL has its place in the third
  // value below.
  std::string every_control;
  for (int c = 1; c < 0x20; ++c) {
    every_control += "\\u00";
    every_control += "0123456789abcdef"[c >> 4];
    every_control += "0123456789abcdef"[c & 15];
  }
  const std::string values[] = {
      R"("plain")",
      R"("quote \" backslash \\ slash \/ del \u007f")",
      R"("\b\f\n\r\t and \u0000 nul")",
      "\"" + every_control + "\"",
      R"("\u00e9t\u00e9 \ud83d\ude00 \u20ac")",
      "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"",
      R"("")",
  };
  for (const auto& value : values) {
    // The same string goes into all four text members, so the escaping of each of them is checked.
    const std::string line = R"({"timestamp":)" + value + R"(,"log_name":)" + value + R"(,"provider_name":)" +
                             value + R"(,"machine_name":)" + value + "}";
    // Parsing decodes the escapes, and writing the value again gives the library's own spelling:
    // \/ comes back as a plain slash.
    const Json parsed = Json::parse(value);
    // The comparison is on text, so the members must be added in the order in which the entry
    // writes them.
    Json expected = Json::object();
    expected["timestamp"] = parsed;
    expected["log_name"] = parsed;
    expected["event_id"] = 0;
    expected["provider_name"] = parsed;
    expected["level"] = 0;
    expected["machine_name"] = parsed;
    // The line has no record_id, and the entry shows that as null and does not leave the member
    // out.
    expected["record_id"] = nullptr;
    EXPECT_EQ(text_or_skipped(log_entry(line)), to_compact(expected)) << value;
  }
}

// The dots belong to the member names: "rule.name" is one top-level member, and a name inside a
// "rule" object is not found. A missing or non-string process becomes null, where the other
// members become empty strings. The details hold the whole value written anew with an indent of
// two, so numbers change their spelling: 2.50 becomes 2.5 and 1E2 becomes 100.0.
TEST(ThreatEntry, MembersAndDetails) {
  struct Case {
    std::string line;
    std::string entry;
  } cases[] = {
      {R"({"@timestamp":"2026-01-02T03:04:05Z","rule.name":"r","rule.severity":"high","rule.engine":"sigma",)"
       R"("event.category":"process","process.executable":"/bin/sh"})",
       R"({"timestamp":"2026-01-02T03:04:05Z","rule_name":"r","severity":"high","engine":"sigma",)"
       R"("category":"process","process":"/bin/sh","details":"{\n  \"@timestamp\": \"2026-01-02T03:04:05Z\",\n)"
       R"(  \"rule.name\": \"r\",\n  \"rule.severity\": \"high\",\n  \"rule.engine\": \"sigma\",\n)"
       R"(  \"event.category\": \"process\",\n  \"process.executable\": \"/bin/sh\"\n}"})"},
      {R"({"rule": {"name": "x"}})",
       R"({"timestamp":"","rule_name":"","severity":"","engine":"","category":"","process":null,)"
       R"("details":"{\n  \"rule\": {\n    \"name\": \"x\"\n  }\n}"})"},
      {R"({"process.executable":7,"rule.name":null})",
       R"({"timestamp":"","rule_name":"","severity":"","engine":"","category":"","process":null,)"
       R"("details":"{\n  \"process.executable\": 7,\n  \"rule.name\": null\n}"})"},
      // A repeated member stands once, at its first place, with its last value.
      {R"({"rule.name":"a","z":[1,2.50,1E2],"rule.name":"b"})",
       R"({"timestamp":"","rule_name":"b","severity":"","engine":"","category":"","process":null,)"
       R"("details":"{\n  \"rule.name\": \"b\",\n  \"z\": [\n    1,\n    2.5,\n    100.0\n  ]\n}"})"},
      {"[1,\"a\"]",
       R"({"timestamp":"","rule_name":"","severity":"","engine":"","category":"","process":null,)"
       R"("details":"[\n  1,\n  \"a\"\n]"})"},
      {"3.25",
       R"({"timestamp":"","rule_name":"","severity":"","engine":"","category":"","process":null,"details":"3.25"})"},
      {"{}",
       R"({"timestamp":"","rule_name":"","severity":"","engine":"","category":"","process":null,"details":"{}"})"},
      {R"({"a":1}])", "skipped"},
      {"not json", "skipped"},
      {R"({"n":1e999})", "skipped"},
      {std::string(1000000, '[') + std::string(1000000, ']'), "skipped"},
      // Bytes after a NUL, or a byte order mark, make the line no JSON value.
      {std::string("{\"rule.name\":\"r\"}\0garbage", 25), "skipped"},
      {"\xEF\xBB\xBF{}", "skipped"},
  };
  // The message is cut to 80 bytes because one line has two million brackets.
  for (const auto& c : cases)
    EXPECT_EQ(compact_or_skipped(threat_entry(c.line)), c.entry) << c.line.substr(0, 80);
}

TEST(Entries, NewestFirstSkippingInvalid) {
  // The lines stand oldest first, with an invalid one in between that must leave no gap in the
  // result.
  const std::vector<std::string> lines = {R"({"log_name":"1"})", "broken", R"({"log_name":"2"})",
                                          R"({"log_name":"3"})"};
  // log_entries returns text, which has to be parsed before it can be indexed; threat_entries
  // returns a Json value.
  const Json logs = Json::parse(log_entries(lines));
  // The size is asserted first, since the lines below index into the array.
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0]["log_name"], "3");
  EXPECT_EQ(logs[2]["log_name"], "1");
  const Json threats = threat_entries({R"({"rule.name":"old"})", R"({"rule.name":"new"})"});
  ASSERT_EQ(threats.size(), 2u);
  EXPECT_EQ(threats[0]["rule_name"], "new");
  EXPECT_EQ(log_entries({}), "[]");
  // The line "[]" is valid JSON and gives an entry of defaults, while "broken" gives nothing. The
  // exact text also shows that the skipped line leaves no stray comma.
  EXPECT_EQ(log_entries({"broken", "[]"}), "[" + *log_entry("[]") + "]");
}

}  // namespace
}  // namespace quorel
