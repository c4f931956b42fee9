/*
 * Reads configuration text into the fields of the settings form and compares them, in part as
 * compact JSON. config_fields_from_text takes the text and a default server address, and
 * config_fields_json turns the fields into the object compared here. Each field comes from one key
 * in one section, and keys elsewhere are ignored. A key that is absent leaves its default.
 */
#include "common/config/config_fields.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

// Comparing the whole string pins the member order along with the default values.
TEST(ConfigFieldsFromText, DefaultsInMemberOrder) {
  EXPECT_EQ(to_compact(config_fields_json(config_fields_from_text("", "https://default"))),
            R"({"server_url":"https://default","api_key":"","verify_tls":true,"logs_enabled":true,)"
            R"("logs_interval":30,"logs_max_events":5000,"sigma_enabled":true,"yara_enabled":true,)"
            R"("response_enabled":false,"response_prevention":false,"response_severity":"critical",)"
            R"("sender_interval":10,"sender_batch":100,"sender_rules_sync":3600,"log_level":"info",)"
            R"("admin_password":""})");
}

// Only the word true, quoted or not, switches a flag on: yes and 1 give false even where the
// default is true. An empty server_url that is written down stays empty and does not fall back to
// the default address. The password in the file is not handed out; the field stays blank. Both
// interval_seconds lines count, each for its own section.
TEST(ConfigFieldsFromText, EveryMemberFromItsSectionAndKey) {
  const std::string text =
      "[agent]\nadmin_password = secret\n"
      "[sender]\nserver_url = \"\"\napi_key = \"k\"\nverify_tls = false\n"
      "interval_seconds = 5\nbatch_size = +7\nrules_sync_interval_seconds = 18446744073709551615\n"
      "[logging]\nlevel = warn # c\n"
      "[collecte_logs]\nenabled = yes\ninterval_seconds = 20\nmax_events_per_pull = 1\n"
      "[collecte_threats]\nsigma_enabled = \"true\"\nyara_enabled = 1\n"
      "[collecte_threats.response]\nenabled = true\nprevention_enabled = true\nmin_severity = low\n";
  const auto f = config_fields_from_text(text, "https://default");
  EXPECT_EQ(
      to_compact(config_fields_json(f)),
      R"({"server_url":"","api_key":"k","verify_tls":false,"logs_enabled":false,)"
      R"("logs_interval":20,"logs_max_events":1,"sigma_enabled":true,"yara_enabled":false,)"
      R"("response_enabled":true,"response_prevention":true,"response_severity":"low",)"
      R"("sender_interval":5,"sender_batch":7,"sender_rules_sync":18446744073709551615,"log_level":"warn",)"
      R"("admin_password":""})");
}

// The last line for a key decides, even when it does not read: 20 followed by 20s gives the
// default 30 and not 20. 18446744073709551616 is one more than a u64 holds, so it also gives the
// default, while 0 is a proper value and is kept.
TEST(ConfigFieldsFromText, NumbersThatDoNotReadGiveTheDefault) {
  struct Case {
    std::string lines;
    uint64_t logs_interval;
  } cases[] = {
      {"interval_seconds = 20\ninterval_seconds = 20s\n", 30},
      {"interval_seconds = +20\n", 20},
      {"interval_seconds = 20\ninterval_seconds =\n", 30},
      {"interval_seconds = -5\n", 30},
      {"interval_seconds = 1e3\n", 30},
      {"interval_seconds = 18446744073709551616\n", 30},
      {"interval_seconds = \"45\"\n", 45},
      {"interval_seconds = 45 # seconds\n", 45},
      {"interval_seconds = 0\n", 0},
  };
  for (const auto& c : cases) {
    const auto f = config_fields_from_text("[collecte_logs]\n" + c.lines, "");
    EXPECT_EQ(f.logs_interval, c.logs_interval) << c.lines;
    EXPECT_EQ(f.sender_interval, 10u) << c.lines;  // [sender] interval_seconds untouched
  }
}

// None of the three lines takes effect. The first sits in another section, and both "[sender] # c"
// and "[SENDER]" differ from "[sender]" when the whole header is compared.
TEST(ConfigFieldsFromText, SectionsComparedWhole) {
  const auto f = config_fields_from_text(
      "[collecte_logs]\nserver_url = https://wrong\n[sender] # c\napi_key = wrong\n[SENDER]\nverify_tls = "
      "false\n",
      "https://default");
  EXPECT_EQ(f.server_url, "https://default");
  EXPECT_EQ(f.api_key, "");
  EXPECT_TRUE(f.verify_tls);
}

}  // namespace
}  // namespace quorel
