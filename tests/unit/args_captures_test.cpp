// The screenshots argument of the support message, decoded from the
// arguments body as the channel receives it.
#include <gtest/gtest.h>

#include "ui/commands/args.hpp"

namespace quorel {
namespace {

// Turns every outcome into one string so that the table can compare them. An absent or null
// argument gives "none" and an empty list gives "empty", a difference the optional carries. One
// capture prints as [nom|type_mime|donnees_b64].
std::string decode(const std::string& raw) {
  const Json object = Json::parse(raw);
  // The parsed object and the text it came from go in together. The false says that the call did
  // not use a bytes payload.
  const auto r = Args("envoyer_support", object, raw, false).optional_captures("captures");
  if (!r.ok()) return "error: " + r.error();
  if (!r->has_value()) return "none";
  std::string out;
  for (const Capture& c : **r) out += "[" + c.nom + "|" + c.type_mime + "|" + c.donnees_b64 + "]";
  return out.empty() ? "empty" : out;
}

TEST(ArgsCaptures, ShapesAndRefusals) {
  const std::string prefix = "error: invalid args `captures` for command `envoyer_support`: ";
  const struct {
    std::string raw;
    std::string expected;
  } cases[] = {
      {R"({"commentaire":"x"})", "none"},
      {R"({"captures":null})", "none"},
      {R"({"captures":[]})", "empty"},
      {R"({"captures":[{"nom":"a.png","type_mime":"image/png","donnees_b64":"QQ=="},["b","image/jpeg",""]]})",
       "[a.png|image/png|QQ==][b|image/jpeg|]"},
      {R"({"captures":[{"donnees_b64":"d","x":{"y":[1]},"type_mime":"t","nom":"n"}]})", "[n|t|d]"},
      {R"({"captures":[{"\u006eom":"n","type_mime":"t","donnees_b64":"d"}]})", "[n|t|d]"},
      // The last `captures` member counts, as in the parsed arguments.
      {R"({"captures":[1],"captures":[["n","t","d"]]})", "[n|t|d]"},
      {R"({"captures":{}})", prefix + "invalid type: map, expected a sequence"},
      {R"({"captures":"a.png"})", prefix + "invalid type: string \"a.png\", expected a sequence"},
      {R"({"captures":[1]})", prefix + "invalid type: integer `1`, expected struct Capture"},
      {R"({"captures":[null]})", prefix + "invalid type: null, expected struct Capture"},
      {R"({"captures":[{"nom":"n","type_mime":"t"}]})", prefix + "missing field `donnees_b64`"},
      {R"({"captures":[{"Nom":"n","type_mime":"t","donnees_b64":"d"}]})", prefix + "missing field `nom`"},
      {R"({"captures":[{"nom":"n","nom":"m","type_mime":"t","donnees_b64":"d"}]})",
       prefix + "duplicate field `nom`"},
      {R"({"captures":[{"nom":"n","type_mime":null,"donnees_b64":"d"}]})",
       prefix + "invalid type: null, expected a string"},
      {R"({"captures":[{"nom":3,"type_mime":"t","donnees_b64":"d"}]})",
       prefix + "invalid type: integer `3`, expected a string"},
      {R"({"captures":[["n","t"]]})", prefix + "invalid length 2, expected struct Capture with 3 elements"},
      {R"({"captures":[["n","t","d","e"]]})", prefix + "trailing characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.raw), c.expected) << c.raw;
}

TEST(ArgsCaptures, ParsedValueServesWithoutBodyTextAndBytesPayloadIsRefused) {
  const Json object = Json::parse(R"({"captures":[{"nom":"n","type_mime":"t","donnees_b64":"d"}]})");
  // An empty body text makes the parsed object the only source, and the same record must come out.
  const auto r = Args("envoyer_support", object, "", false).optional_captures("captures");
  ASSERT_TRUE(r.ok() && r->has_value()) << (r.ok() ? "" : r.error());
  EXPECT_EQ((**r)[0].donnees_b64, "d");
  const Json missing = Json::parse(R"({"captures":[{"nom":"n"}]})");
  // Two fields are absent here, and the message names the first of them in record order.
  EXPECT_EQ(Args("envoyer_support", missing, "", false).optional_captures("captures").error(),
            "invalid args `captures` for command `envoyer_support`: missing field `type_mime`");
  // The payload flag decides before the object is looked at; the null Json given here is not what
  // the message reports.
  EXPECT_EQ(
      Args("envoyer_support", Json(), "", true).optional_captures("captures").error(),
      "command envoyer_support expected a value for key captures but the IPC call used a bytes payload");

  // A capture of 8 MiB of base64 passes whole.
  const std::string big(8u << 20, 'Q');
  // The quote just before the first )" is JSON text: it opens the string that big fills, and the
  // next literal starts with the quote that closes it.
  const std::string raw = R"({"captures":[["big.png","image/png",")" + big + R"("]]})";
  const auto large = Args("envoyer_support", Json::parse(raw), raw, false).optional_captures("captures");
  ASSERT_TRUE(large.ok() && large->has_value());
  EXPECT_EQ((**large)[0].donnees_b64.size(), big.size());
}

}  // namespace
}  // namespace quorel
