/*
 * Rewrites configuration text from the settings form and checks which values may be written at
 * all. rewrite_config_fields replaces the lines of known keys inside their sections, copies the
 * others and can refuse a new administrator password. check_writable_fields is a separate test of
 * the values, and the rewriting tests here do not go through it. rewrite_active_response changes
 * only the response section, under looser rules for matching keys, and active_response_from_text
 * reads that section back.
 */
#include "common/config/config_rewrite.hpp"

#include <gtest/gtest.h>

#include "common/text/sha256_hex.hpp"

namespace quorel {
namespace {

// The new text, or the refusal as "refused: <text>".
std::string rewritten(std::string_view in, const ConfigFieldsInput& f) {
  auto r = rewrite_config_fields(in, f);
  return r ? *r : "refused: " + r.error();
}

// Values that differ from kFullConfig, so that a replaced line shows. The key holds a hash sign
// and single quotes, which only survive inside double quotes. logs_max_events is above what
// check_writable_fields accepts: the rewriting itself applies no such limit. The password is left
// unset, so no hash line is expected.
ConfigFieldsInput sample_form() {
  ConfigFieldsInput f;
  f.server_url = "https://srv:8443/api";
  f.api_key = "key#1 'x'";
  f.verify_tls = false;
  f.logs_enabled = false;
  f.logs_interval = 0;
  f.logs_max_events = 18446744073709551615ull;
  f.sigma_enabled = false;
  f.yara_enabled = true;
  f.response_enabled = true;
  f.response_prevention = true;
  f.response_severity = "high";
  f.sender_interval = 7;
  f.sender_batch = 250;
  f.sender_rules_sync = 60;
  f.log_level = "debug";
  return f;
}

// Mixes the awkward cases: a CRLF line, an indented key with a comment, api_key twice in [sender],
// the same key in [logging] and in "[Sender]", and a last line without a line feed.
const char* const kFullConfig =
    "# Agent configuration\r\n"
    "[agent]\n"
    "data_dir = \"/var/lib/quorel/data\"\n"
    "\n"
    "[sender]\n"
    "  server_url = \"https://old\"   # main server\n"
    "api_key = old\n"
    "verify_tls = true\n"
    "batch_size = 100\n"
    "interval_seconds = 10\n"
    "rules_sync_interval_seconds = 3600\n"
    "extra = untouched   # kept\n"
    "api_key=second\n"
    "[logging]\n"
    "level = \"info\"\n"
    "api_key = not_sender\n"
    "[collecte_logs]\n"
    "enabled = true\n"
    "interval_seconds = 30\n"
    "max_events_per_pull = 5000\n"
    "[collecte_threats]\n"
    "sigma_enabled = true\n"
    "yara_enabled = false\n"
    "[collecte_threats.response]\n"
    "enabled = false\n"
    "prevention_enabled = false\n"
    "min_severity = \"critical\"\n"
    "[Sender]\n"
    "api_key = other_case";

// A replaced line is written anew, so its indent and its comment go, while "extra" keeps both its
// spacing and its comment. Both api_key lines in [sender] change; those in the other two sections
// do not. Text is written in quotes, numbers and flags without. CRLF becomes LF, and the last line
// gains its line feed.
TEST(RewriteConfigFields, ReplacesOnlyTheFormKeysInTheirSections) {
  const std::string want =
      "# Agent configuration\n"
      "[agent]\n"
      "data_dir = \"/var/lib/quorel/data\"\n"
      "\n"
      "[sender]\n"
      "server_url = \"https://srv:8443/api\"\n"
      "api_key = \"key#1 'x'\"\n"
      "verify_tls = false\n"
      "batch_size = 250\n"
      "interval_seconds = 7\n"
      "rules_sync_interval_seconds = 60\n"
      "extra = untouched   # kept\n"
      "api_key = \"key#1 'x'\"\n"
      "[logging]\n"
      "level = \"debug\"\n"
      "api_key = not_sender\n"
      "[collecte_logs]\n"
      "enabled = false\n"
      "interval_seconds = 0\n"
      "max_events_per_pull = 18446744073709551615\n"
      "[collecte_threats]\n"
      "sigma_enabled = false\n"
      "yara_enabled = true\n"
      "[collecte_threats.response]\n"
      "enabled = true\n"
      "prevention_enabled = true\n"
      "min_severity = \"high\"\n"
      "[Sender]\n"
      "api_key = other_case\n";
  EXPECT_EQ(rewritten(kFullConfig, sample_form()), want);
}

TEST(RewriteConfigFields, LineEndsAndUntouchedBytes) {
  // The row with a zero byte gives its length, 7, because a string built from the bare literal
  // would end before that byte.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"[sender]\r\napi_key = a\r\n", "[sender]\napi_key = \"K\"\n"},
      {"[sender]\napi_key = a", "[sender]\napi_key = \"K\"\n"},
      {"  # comment \t\n\t weird = \xE2\x80\x83spaced \n",
       "  # comment \t\n\t weird = \xE2\x80\x83spaced \n"},
      {std::string("a = \0b\n", 7), std::string("a = \0b\n", 7)},
      // A lone carriage return is part of its line; only the one before a line feed goes.
      {"x = 1\r\r\nlast\r", "x = 1\r\nlast\r\n"},
      // A key that the file lacks is not added.
      {"[sender]\n", "[sender]\n"},
      // A header with a comment is another section.
      {"[sender] # c\napi_key = a\n", "[sender] # c\napi_key = a\n"},
  };
  // The other members keep their defaults. They do not show in the output, since no row holds
  // their keys.
  ConfigFieldsInput f;
  f.api_key = "K";
  for (const auto& c : cases) EXPECT_EQ(rewritten(c.in, f), c.out) << c.in;
}

TEST(RewriteConfigFields, AdministratorPasswordHash) {
  // The file stores the SHA-256 of the password in hex and not the password, so the expected line
  // is built with the same function.
  const std::string hash = sha256_hex("n3w");
  const std::string line = "admin_password_hash = \"" + hash + "\"\n";
  // A new line goes directly below the [agent] header, ahead of the keys already there. When the
  // section has to be created, an empty line parts it from the text before, but an empty file gets
  // no such line. Every existing hash line under [agent] is replaced, so that no old password is
  // left behind.
  struct Case {
    std::string in, password, out;
  } cases[] = {
      // No new password: the line is kept as it is.
      {"[agent]\n  admin_password_hash = \"abc\" # c\n", "",
       "[agent]\n  admin_password_hash = \"abc\" # c\n"},
      {"[agent]\nadmin_password_hash = abc\n", "n3w", "[agent]\n" + line},
      {"[agent]\nadmin_password_hash = a\n[agent]\nadmin_password_hash = b\n", "n3w",
       "[agent]\n" + line + "[agent]\n" + line},
      // Outside [agent] the line is no password; the password goes under [agent].
      {"[sender]\nadmin_password_hash = x\n[agent]\ndata_dir = /d\n", "n3w",
       "[sender]\nadmin_password_hash = x\n[agent]\n" + line + "data_dir = /d\n"},
      // No [agent] section: a new one at the end, never a dropped password.
      {"[sender]\napi_key = k", "n3w", "[sender]\napi_key = \"\"\n\n[agent]\n" + line},
      {"", "n3w", "[agent]\n" + line},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    ConfigFieldsInput f;
    f.admin_password = c.password;
    EXPECT_EQ(rewritten(c.in, f), c.out) << c.in;
  }
}

// TOML allows a table or a key to be defined only once. "[ agent ]" and "['agent']" name the same
// table as "[agent]", but the line reader does not take them for it; adding an [agent] section
// would define the table twice. A quoted admin_password_hash is likewise the same key as the bare
// one, so a second line would clash.
TEST(RewriteConfigFields, NewPasswordRefusedWhereTomlWouldRefuseTheLine) {
  const std::string header =
      "refused: Nouveau mot de passe refuse: la section agent de config.toml doit commencer par la ligne "
      "[agent] seule, sans espace ni commentaire";
  // The refusal when the header is plain but the hash key stands in quotes, double or single.
  const std::string quoted =
      "refused: Nouveau mot de passe refuse: la cle admin_password_hash de config.toml doit etre ecrite "
      "sans guillemets";
  const std::string line = "admin_password_hash = \"" + sha256_hex("n3w") + "\"\n";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"[agent] # main\nadmin_password_hash = \"x\"\n", header},
      {"[ agent ]\ndata_dir = /d\n", header},
      {"[sender]\napi_key = k\n[\t\"agent\" ] # c\n", header},
      {"['agent']\n", header},
      {"[\"\\u0061gent\"]\n", header},
      {"[[agent]]\n", header},
      {"agent.admin_password_hash = \"x\"\n[sender]\n", header},
      {"agent = { admin_password_hash = \"x\" }\n", header},
      {"[agent]\n\"admin_password_hash\" = \"x\"\n", quoted},
      {"[agent]\ndata_dir = /d\n  'admin_password_hash'= \"x\" # c\n", quoted},
      // Other tables and keys that only look alike are no conflict.
      {"[agent.sub]\nx = 1\n", "[agent.sub]\nx = 1\n\n[agent]\n" + line},
      {"[agents]\n[sender]\nagent = 1\n", "[agents]\n[sender]\nagent = 1\n\n[agent]\n" + line},
      {"[agent]\n\"admin_password\" = 1\n", "[agent]\n" + line + "\"admin_password\" = 1\n"},
      // A plain line is replaced whatever else the file holds.
      {"[ agent ]\n[agent]\nadmin_password_hash = x\n", "[ agent ]\n[agent]\n" + line},
  };
  for (const auto& c : cases) {
    ConfigFieldsInput f;
    f.admin_password = "n3w";
    // The texts are compared in full, so the wording of both refusals is fixed here too.
    EXPECT_EQ(rewritten(c.in, f), c.out) << c.in;
    // Without a new password nothing is added, so nothing is refused.
    EXPECT_EQ(rewritten(c.in, ConfigFieldsInput{}).rfind("refused", 0), std::string::npos) << c.in;
  }
}

// The quoted form has no escapes on the reading side, so a value with a double quote or a line end
// could not be read back whole. In TOML a backslash in such a string starts an escape, and control
// characters other than the tab are not allowed. Each group has its own text, and the message
// names the form member.
TEST(CheckWritableFields, ValuesTomlCannotCarryRefused) {
  const std::string prefix = "Valeur refusee pour log_level: ";
  const std::string quotes = "les guillemets et les retours a la ligne ne peuvent pas etre enregistres";
  const std::string backslash = "les barres obliques inverses ne peuvent pas etre enregistrees";
  const std::string control =
      "les caracteres de controle (sauf la tabulation) ne peuvent pas etre enregistres";
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b", quotes},     {"a\nb", quotes},   {"a\rb", quotes},     {"\"", quotes},
      {"C:\\x", backslash}, {"\\t", backslash}, {"a\\", backslash},   {std::string(1, '\0'), control},
      {"a\x01b", control},  {"\x1f", control},  {"del\x7f", control}, {"\x1b[0m", control},
  };
  for (const auto& [bad, why] : cases) {
    ConfigFieldsInput g;
    // Only this member is spoiled in a form that otherwise passes, so the refusal has to name
    // log_level.
    g.log_level = bad;
    const auto r = check_writable_fields(g);
    // The error text is read next, which needs a refused result.
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), prefix + why);
  }
  ConfigFieldsInput f;
  EXPECT_TRUE(check_writable_fields(f).ok());
  f.admin_password = "pa\"ss\n\\";  // stored as its hash: always writable
  EXPECT_TRUE(check_writable_fields(f).ok());
  ConfigFieldsInput h;
  // A second member shows that the name in the message follows the field at fault.
  h.api_key = "k\"";
  EXPECT_TRUE(check_writable_fields(h).error().starts_with("Valeur refusee pour api_key:"));
  // Tabs, single quotes, "#", "=" and any other character are read back as they are.
  ConfigFieldsInput ok;
  // The last two characters, U+0085 and U+2028, count as line breaks in Unicode but not in TOML,
  // so they must pass.
  ok.server_url = "https://x/?a=1 'y' #z\t\xC2\x85\xE2\x80\xA8";
  // This is 2^63 - 1, the highest count accepted; the next test starts one above it.
  ok.logs_max_events = 9223372036854775807ull;
  EXPECT_TRUE(check_writable_fields(ok).ok());
}

// TOML integers are signed 64-bit numbers by the standard, while the form holds unsigned ones.
// Counts from 2^63 upward would fit the form but not the file.
TEST(CheckWritableFields, CountsAboveTheSignedRangeRefused) {
  using F = ConfigFieldsInput;
  // Pointers to members let one loop set each count in turn and pair it with the name that the
  // message must carry.
  const std::pair<uint64_t F::*, std::string> members[] = {
      {&F::logs_interval, "logs_interval"},         {&F::logs_max_events, "logs_max_events"},
      {&F::sender_interval, "sender_interval"},     {&F::sender_batch, "sender_batch"},
      {&F::sender_rules_sync, "sender_rules_sync"},
  };
  for (const auto& [member, name] : members) {
    for (const uint64_t big : {9223372036854775808ull, 18446744073709551615ull}) {
      // A fresh form for each value keeps exactly one member out of range.
      F f;
      f.*member = big;
      EXPECT_EQ(check_writable_fields(f).error(),
                "Valeur refusee pour " + name +
                    ": les nombres au-dela de 9223372036854775807 ne peuvent pas etre enregistres");
    }
  }
}

// Keys are matched by how the line starts, not whole: "enabledness = 1", "min_severity_old = low"
// and even a bare "enabled" are replaced, while "enabled_extra" is kept. Comments and empty lines
// stay. The flag named enabled in [collecte_threats] is another setting and must not change, and
// the header with a comment ends the section, so the last line stays too.
TEST(RewriteActiveResponse, RulesInOrderInsideTheSectionOnly) {
  const std::string in =
      "[collecte_threats]\n"
      "enabled = true\n"
      "[collecte_threats.response]\n"
      "  enabled = false # c\n"
      "enabledness = 1\n"
      "enabled_extra = 1\n"
      "enabled\n"
      "# enabled = false\n"
      "\n"
      "prevention_enabled_x = 2\n"
      "min_severity_old = low\n"
      "min_severity = \"critical\"\r\n"
      "other = 3\n"
      "[collecte_threats.response] # c\n"
      "enabled = false\n";
  const std::string want =
      "[collecte_threats]\n"
      "enabled = true\n"
      "[collecte_threats.response]\n"
      "enabled = true\n"
      "enabled = true\n"
      "enabled_extra = 1\n"
      "enabled = true\n"
      "# enabled = false\n"
      "\n"
      "prevention_enabled = false\n"
      "min_severity = \"medium\"\n"
      "min_severity = \"medium\"\n"
      "other = 3\n"
      "[collecte_threats.response] # c\n"
      "enabled = false\n";
  EXPECT_EQ(rewrite_active_response(in, true, false, "medium"), want);
  // Without the section nothing is added; empty text stays empty.
  EXPECT_EQ(rewrite_active_response("", true, true, "x"), "");
  // The same key under [agent] is left alone, and the only change is the line feed at the end.
  EXPECT_EQ(rewrite_active_response("[agent]\nenabled = 1", true, true, "x"), "[agent]\nenabled = 1\n");
}

// Reading compares whole keys, unlike the rewriting above, so "enabledness" sets nothing. "True"
// is not the word true and reads as false. When the section appears twice its lines count together
// and the later one decides. A min_severity written without a value gives an empty text and not
// the default "critical".
TEST(ActiveResponseFromText, ExactKeysLaterLinesWin) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})"},
      {"[collecte_threats.response]\nenabled = true\nprevention_enabled = \"true\"\nmin_severity = high # "
       "c\n",
       R"({"enabled":true,"prevention_enabled":true,"min_severity":"high"})"},
      {"[collecte_threats.response]\nenabledness = true\nmin_severity_old = low\nenabled = True\n",
       R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})"},
      {"[collecte_threats.response]\nenabled = true\n[collecte_threats.response]\nenabled = false\n",
       R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})"},
      {"[collecte_threats]\nenabled = true\nmin_severity = low\n",
       R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})"},
      {"[collecte_threats.response]\r\nmin_severity =\r\n",
       R"({"enabled":false,"prevention_enabled":false,"min_severity":""})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_compact(active_response_json(active_response_from_text(c.text))), c.json);
}

}  // namespace
}  // namespace quorel
