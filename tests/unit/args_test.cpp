// Decoding of the plain argument kinds (text, boolean, count, optional text)
// with the texts the page receives when a call does not fit.
#include "ui/commands/args.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

// The outcome of one decoding as the page would see it: the value written
// compactly, or "error: " and the failure text.
template <typename T>
std::string outcome(const Result<T>& r) {
  if (!r) return "error: " + r.error();
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    // The first star opens the result and the second the optional. An empty text therefore prints
    // as two quotes, while an absent one prints as the bare word none, and the table can tell them
    // apart.
    return r->has_value() ? Json(**r).dump() : "none";
  } else {
    return Json(*r).dump();
  }
}

// Runs one decoder over a call body. Any kind other than the three compared here goes to
// optional_text, which is how the "optional" rows below arrive. The last argument of Args is false
// for a keyed JSON call; the bytes payload test passes true.
std::string decode(std::string_view kind, const std::string& body) {
  const Json object = Json::parse(body);
  const Args args("cmd", object, body, false);
  if (kind == "text") return outcome(args.text("key"));
  if (kind == "boolean") return outcome(args.boolean("key"));
  if (kind == "count") return outcome(args.count("key"));
  return outcome(args.optional_text("key"));
}

TEST(Args, KindsAcceptTheirValuesAndDescribeTheRest) {
  struct Case {
    std::string_view kind;
    std::string body;
    std::string expected;
  };
  // Shared start of the texts for a value that is present but does not fit. A missing key has its
  // own wording, so those rows spell their text out in full.
  const std::string bad = "error: invalid args `key` for command `cmd`: ";
  // Keys match by exact case, so "Key" counts as missing. 18446744073709551615 is the largest u64
  // and must survive without rounding. -1 is an integer out of range and reads "invalid value",
  // while 1.5 is of another kind and reads "invalid type".
  const Case cases[] = {
      {"text", R"({"key":"é\"x"})", R"("é\"x")"},
      {"text", R"({"key":5})", bad + "invalid type: integer `5`, expected a string"},
      {"text", R"({"key":null})", bad + "invalid type: null, expected a string"},
      {"text", R"({"other":"x"})", "error: command cmd missing required key key"},
      {"text", R"({"Key":"x"})", "error: command cmd missing required key key"},
      {"boolean", R"({"key":false})", "false"},
      {"boolean", R"({"key":"true"})", bad + "invalid type: string \"true\", expected a boolean"},
      {"boolean", R"({"key":1})", bad + "invalid type: integer `1`, expected a boolean"},
      {"count", R"({"key":0})", "0"},
      {"count", R"({"key":18446744073709551615})", "18446744073709551615"},
      {"count", R"({"key":-1})", bad + "invalid value: integer `-1`, expected u64"},
      {"count", R"({"key":1.5})", bad + "invalid type: floating point `1.5`, expected u64"},
      {"count", R"({"key":"3"})", bad + "invalid type: string \"3\", expected u64"},
      {"count", R"({"key":[3]})", bad + "invalid type: sequence, expected u64"},
      {"count", R"({"key":{}})", bad + "invalid type: map, expected u64"},
      {"optional", R"({})", "none"},
      {"optional", R"({"key":null})", "none"},
      {"optional", R"({"key":""})", R"("")"},
      {"optional", R"({"key":3})", bad + "invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.kind, c.body), c.expected) << c.kind << " " << c.body;
  }
}

TEST(Args, BytesPayloadIsRefusedForEveryKeyedKind) {
  const Json empty = Json::object();
  // The object is empty too, yet the expected text names the bytes payload and not a missing key:
  // the payload kind is reported first.
  const Args args("cmd", empty, "", true);
  const std::string text = "command cmd expected a value for key key but the IPC call used a bytes payload";
  EXPECT_EQ(args.text("key").error(), text);
  EXPECT_EQ(args.count("key").error(), text);
  EXPECT_EQ(args.optional_text("key").error(), text);
}

}  // namespace
}  // namespace quorel
