// The configuration form argument, decoded from the arguments body as the
// channel receives it.
#include <gtest/gtest.h>

#include "ui/commands/args.hpp"

namespace quorel {
namespace {

// The 16 members in record order, as the page sends them.
const char* const kMembers =
    R"("server_url":"https://srv","api_key":"k","verify_tls":false,"logs_enabled":true,)"
    R"("logs_interval":0,"logs_max_events":18446744073709551615,"sigma_enabled":false,"yara_enabled":true,)"
    R"("response_enabled":true,"response_prevention":false,"response_severity":"high",)"
    R"("sender_interval":7,"sender_batch":250,"sender_rules_sync":60,"log_level":"debug",)"
    R"("admin_password":"n3w")";
// The values of kMembers without their names. The array form goes by position alone, so the two
// texts must keep the same 16 values in the same order. 18446744073709551615 is the largest 64-bit
// unsigned number.
const char* const kValues =
    R"("https://srv","k",false,true,0,18446744073709551615,false,true,true,false,"high",7,250,60,"debug","n3w")";
const char* const kPrefix = "invalid args `fields` for command `save_config_fields`: ";

Result<ConfigFieldsInput> decode(const std::string& raw) {
  const Json object = Json::parse(raw);
  return Args("save_config_fields", object, raw, false).config_fields("fields");
}

// Wraps the members as the argument and adds a password beside it, so that the outer object holds
// a key that is not part of the form.
std::string fields_object(const std::string& members) {
  return R"({"fields":{)" + members + R"(},"password":"p"})";
}

// kMembers with one member's value replaced.
std::string with_member(const std::string& name, const std::string& value) {
  std::string members = kMembers;
  // Skips the name, its two quotes and the colon: for logs_interval that is 13 + 3 = 16
  // characters, which lands on the first one of the value. The name must occur in kMembers.
  const size_t at = members.find("\"" + name + "\":") + name.size() + 3;
  // The value ends at the next comma, which works only because no value in kMembers contains one.
  // The last member has no comma after it and runs to the end.
  const size_t end = members.find_first_of(",", at);
  return members.replace(at, (end == std::string::npos ? members.size() : end) - at, value);
}

TEST(ArgsConfigFields, ObjectAndArrayFormsGiveTheSameRecord) {
  // admin_password moved first, and a member of another name before it.
  const std::string members = kMembers;
  // The last comma of kMembers stands just before admin_password, so cutting there moves that
  // member to the front. The server_url nested in extra must not be taken for the form's own.
  const std::string shuffled = R"("extra":[1,{"server_url":3}],)" + members.substr(members.rfind(',') + 1) +
                               "," + members.substr(0, members.rfind(','));
  for (const std::string& raw :
       {fields_object(kMembers), fields_object(shuffled), std::string(R"({"fields":[)") + kValues + "]}"}) {
    const auto r = decode(raw);
    ASSERT_TRUE(r.ok()) << raw << ": " << r.error();
    // The output is in record order whatever the input order was, and kMembers is written without
    // spaces, so the texts can be compared directly.
    EXPECT_EQ(to_compact(config_fields_json(*r)), "{" + std::string(kMembers) + "}") << raw;
  }
}

// Each reason is the first one met in reading. The number 18446744073709551616 is one past the
// 64-bit range and is parsed as floating point, hence a wrong type, while -1 is still an integer
// and only a wrong value. In arrays the position sets the kind: "30" in fifth place is
// logs_interval, and ["a",2] fails on its second element before its length matters.
TEST(ArgsConfigFields, RefusedShapesAndKinds) {
  struct Case {
    std::string raw, why;
  } cases[] = {
      {R"({"fields":{"server_url":"a"}})", "missing field `api_key`"},
      {fields_object(std::string(kMembers).substr(0, std::string(kMembers).rfind(','))),
       "missing field `admin_password`"},
      {fields_object(with_member("logs_interval", R"("30")")), R"(invalid type: string "30", expected u64)"},
      {fields_object(with_member("logs_interval", "-1")), "invalid value: integer `-1`, expected u64"},
      {fields_object(with_member("sender_batch", "2.5")), "invalid type: floating point `2.5`, expected u64"},
      {fields_object(with_member("sender_batch", "18446744073709551616")),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {fields_object(with_member("verify_tls", R"("true")")),
       R"(invalid type: string "true", expected a boolean)"},
      {fields_object(with_member("log_level", "null")), "invalid type: null, expected a string"},
      {fields_object(with_member("api_key", "1")), "invalid type: integer `1`, expected a string"},
      {fields_object(std::string(kMembers) + R"(,"server_url":"again")"), "duplicate field `server_url`"},
      {R"({"fields":"x"})", R"(invalid type: string "x", expected struct ConfigFieldsInput)"},
      {R"({"fields":null})", "invalid type: null, expected struct ConfigFieldsInput"},
      {R"({"fields":[]})", "invalid length 0, expected struct ConfigFieldsInput with 16 elements"},
      {R"({"fields":["a",2]})", "invalid type: integer `2`, expected a string"},
      {std::string(R"({"fields":[)") + kValues + ",1]}",
       "invalid length 17, expected fewer elements in array"},
      {R"({"fields":["a","b",true,true,"30",1,true,true,true,true,"x",1,1,1,"i",""]})",
       R"(invalid type: string "30", expected u64)"},
  };
  for (const auto& c : cases) {
    const auto r = decode(c.raw);
    ASSERT_FALSE(r.ok()) << c.raw;
    EXPECT_EQ(r.error(), kPrefix + c.why) << c.raw;
  }
}

TEST(ArgsConfigFields, RepeatsOfOtherMembersAndOfTheOuterKey) {
  // A repeated member that the form does not know is ignored.
  EXPECT_TRUE(decode(fields_object(std::string(kMembers) + R"(,"x":1,"x":2)")).ok());
  // A repeated outer key: the last one is the value, and only its members count.
  const std::string raw =
      R"({"fields":{"server_url":"a","server_url":"b"},"fields":{)" + std::string(kMembers) + "}}";
  // The first `fields` repeats server_url and would be refused if it were decoded; success shows
  // that it is passed over entirely.
  const auto r = decode(raw);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->server_url, "https://srv");
  // Nested objects with the same member names are not the form's members.
  EXPECT_TRUE(decode(fields_object(R"("x":{"api_key":1,"api_key":2},)" + std::string(kMembers))).ok());
}

// Unlike the optional captures argument, this one is required, so an absent key is an error of its
// own.
TEST(ArgsConfigFields, MissingKeyAndBytesPayload) {
  const Json empty = Json::object();
  EXPECT_EQ(Args("save_config_fields", empty, "{}", false).config_fields("fields").error(),
            "command save_config_fields missing required key fields");
  // The object is as empty as above, but the payload flag is tested first and changes the message.
  EXPECT_EQ(
      Args("save_config_fields", empty, "", true).config_fields("fields").error(),
      "command save_config_fields expected a value for key fields but the IPC call used a bytes payload");
  // Without the raw body the parsed object still decodes.
  const Json object = Json::parse(fields_object(kMembers));
  // With no text to read, the members come from the parsed object.
  EXPECT_TRUE(Args("save_config_fields", object, "", false).config_fields("fields").ok());
}

}  // namespace
}  // namespace quorel
