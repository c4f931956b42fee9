// The configuration commands through the command table, against a temporary
// root with stand-in pkexec, cp and systemctl.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "common/config/config_fields.hpp"
#include "common/text/sha256_hex.hpp"
#include "tests/host/command_call.hpp"
#include "tests/support/small_file_system.hpp"
#include "tests/support/temp_root.hpp"
#include "tests/support/unwritable.hpp"

namespace quorel {
namespace {

using testing::call_command;
using testing::SmallFileSystem;
using testing::TempRoot;
using testing::Unwritable;

// Ends the test program when a call that must answer at once hangs, rather
// than leaving it to wait forever.
struct Watchdog {
  // SIGALRM is not handled here, so its default action ends the process. A process has a single
  // alarm: a second Watchdog started inside the first would replace its time limit.
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  // Cancels the pending alarm, so that a later test is not killed by it.
  ~Watchdog() { alarm(0); }
};

// Relative to the temporary root. The tests write the installation's defaults here: the admin
// password hash and the server URL.
constexpr const char* kSettings = "opt/quorel/quorel-edr-gui.settings";

class ConfigCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    context.paths = root.host();
    std::filesystem::create_directories(context.paths.tmp_dir);
    // Every privileged call is recorded; none is expected unless a test says so.
    root.stand_in("pkexec", "printf '%s\\n' \"$*\" >> '" + pkexec_log().string() + "'\n");
  }
  std::filesystem::path pkexec_log() const { return root.path() / "pkexec.log"; }
  void write_config(std::string_view text) { root.write(context.paths.config_file, text); }
  std::string config() const { return TempRoot::read(context.paths.config_file); }
  // The form as the page sends it, every member at its default.
  static Json form() { return config_fields_json(ConfigFieldsInput{}); }
  // The answer is null when the form was saved and the refusal text when it was not, so callers
  // test is_null() or compare with a string. The password is a parameter because one test changes
  // it on the way.
  Json save_fields(const Json& fields, const std::string& pw) const {
    return call_command("save_config_fields", {{"fields", fields}, {"password", pw}}, context).value;
  }
  // Sends valid values for everything but the severity, so a refusal can be put down to the
  // severity alone.
  Json set_response(const std::string& severity) const {
    return call_command(
               "set_active_response",
               {{"enabled", true}, {"prevention", true}, {"minSeverity", severity}, {"password", password}},
               context)
        .value;
  }
  Json save_text(const std::string& content) const {
    return call_command("save_config", {{"content", content}, {"password", password}}, context).value;
  }
  // The gate opens with the installation's hash while the file is unreadable.
  void open_gate_by_settings() const {
    // The hash stands without quotes here and with quotes in
    // GuardWithoutAnyHashRefusesEveryPassword; both forms have to be understood.
    root.write(kSettings, "default_admin_password_hash = " + sha256_hex(password) + "\n");
  }

  TempRoot root;
  CommandContext context;
  // agent_section below hashes the same text as a literal. Change both together, or the password
  // no longer matches the configuration that most tests start from.
  const std::string password = "s3cret";
  const std::string agent_section = "[agent]\nadmin_password_hash = \"" + sha256_hex("s3cret") + "\"\n";
};

// A wrong password is an ordinary answer of false, while a missing key is a failed command with an
// error text. The second password differs from the right one in the case of one letter.
TEST_F(ConfigCommands, CheckConfigPassword) {
  write_config(agent_section);
  EXPECT_EQ(call_command("check_config_password", {{"password", password}}, context).value, true);
  EXPECT_EQ(call_command("check_config_password", {{"password", "S3cret"}}, context).value, false);
  const auto missing = call_command("check_config_password", Json::object(), context);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.text(), "command check_config_password missing required key password");
}

// The arguments are complete and of the right types, so decoding passes and the refusal can come
// from nothing but the wrong password. The unchanged file and the missing pkexec log then show
// that the refusal came before any write, copy or restart.
TEST_F(ConfigCommands, GuardRefusesBeforeAnythingIsReadOrWritten) {
  const std::string original = agent_section + "[collecte_threats.response]\nenabled = false\n";
  write_config(original);
  const Json calls[] = {
      {{"password", "wrong"}},
      {{"content", "x"}, {"password", "wrong"}},
      {{"enabled", true}, {"prevention", true}, {"minSeverity", "low"}, {"password", "wrong"}},
      {{"fields", form()}, {"password", "wrong"}},
  };
  // Both reading commands take a password and nothing else, so they share calls[0].
  const std::pair<std::string, Json> cases[] = {
      {"get_config", calls[0]},          {"get_config_fields", calls[0]},  {"save_config", calls[1]},
      {"set_active_response", calls[2]}, {"save_config_fields", calls[3]},
  };
  for (const auto& [name, args] : cases) {
    const auto r = call_command(name, args, context);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.success) << name;
    EXPECT_EQ(r.text(), "Mot de passe incorrect") << name;
  }
  EXPECT_EQ(config(), original);
  EXPECT_FALSE(std::filesystem::exists(pkexec_log())) << "something privileged ran";
}

// Neither the configuration nor the installation gives a hash at first. The empty password is
// among those tried because a missing hash must not count as one that an empty password matches.
TEST_F(ConfigCommands, GuardWithoutAnyHashRefusesEveryPassword) {
  write_config("[sender]\napi_key = k\n");
  for (const std::string pw : {"", "s3cret", "admin"}) {
    EXPECT_EQ(call_command("get_config", {{"password", pw}}, context).text(), "Mot de passe incorrect");
    EXPECT_EQ(call_command("check_config_password", {{"password", pw}}, context).value, false);
  }
  // The installation's default hash holds while [agent] has no line.
  root.write(kSettings, "default_admin_password_hash = \"" + sha256_hex("admin") + "\"\n");
  // The settings file appeared after the earlier calls in the same process, so the hash has to be
  // looked up anew for this call.
  EXPECT_TRUE(call_command("get_config", {{"password", "admin"}}, context).success);
}

// Most cases hold more than one mistake, and the expected text shows which is reported first. In
// the first case enabled is missing, prevention and minSeverity have the wrong type and the
// password is wrong, yet the answer names enabled. For set_active_response the order is enabled,
// prevention, minSeverity, password; a wrong password is not mentioned while an earlier argument
// is at fault.
TEST_F(ConfigCommands, ArgumentsDecodedInOrderBeforeThePassword) {
  write_config(agent_section);
  struct Case {
    std::string name;
    Json args;
    std::string text;
  } cases[] = {
      {"set_active_response",
       {{"prevention", "x"}, {"minSeverity", 1}, {"password", "wrong"}},
       "command set_active_response missing required key enabled"},
      {"set_active_response",
       {{"enabled", true}, {"prevention", "x"}, {"password", password}},
       "invalid args `prevention` for command `set_active_response`: invalid type: string \"x\", expected a "
       "boolean"},
      {"set_active_response",
       {{"enabled", true}, {"prevention", false}, {"password", "wrong"}},
       "command set_active_response missing required key minSeverity"},
      {"save_config",
       {{"content", 5}, {"password", "wrong"}},
       "invalid args `content` for command `save_config`: invalid type: integer `5`, expected a string"},
      {"save_config_fields",
       {{"fields", Json::object()}, {"password", "wrong"}},
       "invalid args `fields` for command `save_config_fields`: missing field `server_url`"},
      {"save_config_fields",
       {{"fields", form()}},
       "command save_config_fields missing required key password"},
      {"get_config",
       {{"password", nullptr}},
       "invalid args `password` for command `get_config`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_command(c.name, c.args, context).text(), c.text) << c.name;
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));
}

// The text mixes a CRLF line end, a two-byte UTF-8 character and a last line without a newline.
// Any normalising on the way out would change one of them.
TEST_F(ConfigCommands, GetConfigAnswersTheWholeText) {
  const std::string text = agent_section + "\r\n# comment \xC3\xA9\n[sender]\napi_key = \"k\"";
  write_config(text);
  const auto r = call_command("get_config", {{"password", password}}, context);
  ASSERT_TRUE(r.success) << r.text();
  EXPECT_EQ(r.value, text);
}

TEST_F(ConfigCommands, UnreadableConfigurationTexts) {
  // A file that is not UTF-8 hides its own hash: only the installation's default opens the gate.
  root.write(kSettings, "default_admin_password_hash = " + sha256_hex(password) + "\n");
  // The byte 0xFF cannot occur in UTF-8, so the whole file is rejected as text, including the
  // readable [agent] section in front of it.
  const std::string binary = agent_section + "\xFF\xFE\x00\x01 binary\n";
  write_config(binary);
  const auto get = call_command("get_config", {{"password", password}}, context);
  EXPECT_EQ(get.text(), "config.toml introuvable: stream did not contain valid UTF-8");
  // Filling the form falls back to default values, here 30 for logs_interval, where get_config and
  // set_active_response report the error. A form can be shown without the file, but an edit needs
  // the text it is to change.
  const auto fields = call_command("get_config_fields", {{"password", password}}, context);
  ASSERT_TRUE(fields.success);
  EXPECT_EQ(fields.value["logs_interval"], 30);
  const auto ar = call_command(
      "set_active_response",
      {{"enabled", true}, {"prevention", true}, {"minSeverity", "low"}, {"password", password}}, context);
  EXPECT_EQ(ar.text(), "Cannot read config: stream did not contain valid UTF-8");
  EXPECT_EQ(call_command("get_active_response", Json::object(), context).text(),
            R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})");
  EXPECT_EQ(config(), binary);
  EXPECT_FALSE(std::filesystem::exists(pkexec_log())) << "no restart after a refused edit";

  // The gate still opens through the installation's hash, so the calls get as far as reading the
  // file and report the system's error for a missing one.
  std::filesystem::remove(context.paths.config_file);
  EXPECT_EQ(call_command("get_config", {{"password", password}}, context).text(),
            "config.toml introuvable: No such file or directory (os error 2)");
  EXPECT_EQ(
      call_command("set_active_response",
                   {{"enabled", true}, {"prevention", true}, {"minSeverity", "low"}, {"password", password}},
                   context)
          .text(),
      "Cannot read config: No such file or directory (os error 2)");
}

// The configuration has no server_url, so the installation's value fills it in. admin_password
// comes back empty although a hash is stored: the form is used to set a password, not to show one.
// The size check catches a member added to or dropped from the answer.
TEST_F(ConfigCommands, GetConfigFieldsUsesTheInstallationServerUrl) {
  root.write(kSettings, "default_server_url = \"https://edr.example:8443\"\n");
  write_config(agent_section + "[sender]\napi_key = \"abc\"\n");
  const auto r = call_command("get_config_fields", {{"password", password}}, context);
  ASSERT_TRUE(r.success) << r.text();
  EXPECT_EQ(r.value["server_url"], "https://edr.example:8443");
  EXPECT_EQ(r.value["api_key"], "abc");
  EXPECT_EQ(r.value["admin_password"], "");
  EXPECT_EQ(r.value.size(), 16u);
}

// save_config does not check that the text is valid TOML. The first text is no configuration at
// all and the second is empty, and both must land byte for byte, CRLF included.
TEST_F(ConfigCommands, SaveConfigInstallsTheTextUnchanged) {
  write_config(agent_section);
  for (const std::string& content : {std::string("anything \"goes\"\r\nhere"), std::string()}) {
    const auto r = call_command("save_config", {{"content", content}, {"password", password}}, context);
    ASSERT_TRUE(r.success) << r.text();
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(config(), content);
    // The password now fails, as the new text holds no hash: write it back.
    write_config(agent_section);
  }
}

// Keys are matched whole and inside their section: enabled is rewritten without its indentation
// and comment, while enabled_extra and the enabled under [sender] stay. CRLF becomes LF and the
// last line gains a newline. The section has no line for prevention and none is added, so
// get_active_response still reports prevention_enabled as false although true was sent.
TEST_F(ConfigCommands, SetActiveResponseRewritesAndRestarts) {
  const std::string text = agent_section +
                           "[collecte_threats.response]\r\n"
                           "  enabled = false # was off\n"
                           "enabled_extra = 1\n"
                           "min_severity = \"critical\"\n"
                           "[sender]\nenabled = keep";
  write_config(text);
  const auto r = call_command(
      "set_active_response",
      {{"enabled", true}, {"prevention", true}, {"minSeverity", "high"}, {"password", password}}, context);
  ASSERT_TRUE(r.success) << r.text();
  EXPECT_EQ(r.value, "Active Response mis a jour et service redemarre.");
  EXPECT_EQ(config(), agent_section +
                          "[collecte_threats.response]\n"
                          "enabled = true\n"
                          "enabled_extra = 1\n"
                          "min_severity = \"high\"\n"
                          "[sender]\nenabled = keep\n");
  // The log holds the restart and nothing else, so the file itself was written directly, without a
  // privileged copy.
  EXPECT_EQ(TempRoot::read(pkexec_log()), "systemctl restart quorel-collecte-threats\n");
  EXPECT_EQ(call_command("get_active_response", Json::object(), context).text(),
            R"({"enabled":true,"prevention_enabled":false,"min_severity":"high"})");
}

// With no [collecte_threats.response] section there is no line to rewrite and none is created. The
// text comes back with just a final newline added, and the command still reports success and
// restarts the service.
TEST_F(ConfigCommands, SetActiveResponseWithoutTheSectionStillInstallsAndRestarts) {
  write_config(agent_section + "[sender]\napi_key = k");
  const auto r = call_command(
      "set_active_response",
      {{"enabled", false}, {"prevention", false}, {"minSeverity", "low"}, {"password", password}}, context);
  EXPECT_EQ(r.value, "Active Response mis a jour et service redemarre.");
  EXPECT_EQ(config(), agent_section + "[sender]\napi_key = k\n");
  EXPECT_EQ(TempRoot::read(pkexec_log()), "systemctl restart quorel-collecte-threats\n");
}

// The severity is written between double quotes on one line. The first value would close the
// quotes and start a second line, enabled = true, in the same section; the second holds a bare
// carriage return. Both are refused before the file is touched or the service restarted.
TEST_F(ConfigCommands, SetActiveResponseRefusesAnUnwritableSeverity) {
  const std::string text = agent_section + "[collecte_threats.response]\nmin_severity = low\n";
  write_config(text);
  for (const std::string bad : {"high\"\nenabled = true", "a\rb"}) {
    const auto r = call_command(
        "set_active_response",
        {{"enabled", true}, {"prevention", true}, {"minSeverity", bad}, {"password", password}}, context);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.text(),
              "Valeur refusee pour minSeverity: les guillemets et les retours a la ligne ne peuvent pas etre "
              "enregistres");
  }
  EXPECT_EQ(config(), text);
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));
}

// One line is longer than 1 MiB and the file grows to at least 10 MiB, so a fixed line buffer or a
// size limit in the rewriting would show as lost bytes.
TEST_F(ConfigCommands, LargeFileWithLongLinesKeepsEveryUntouchedByte) {
  std::string text = agent_section +
                     "[collecte_threats.response]\nmin_severity = low\nlong = " + std::string(1 << 20, 'x') +
                     "\n";
  // The explicit length 9 counts the six characters of "nul = ", two NUL bytes and the newline.
  // Without it the string would end at the first NUL.
  text += std::string("nul = \0\0\n", 9);
  while (text.size() < (10u << 20)) text += "# filler line for a large configuration file\n";
  write_config(text);
  const auto r = call_command(
      "set_active_response",
      {{"enabled", true}, {"prevention", true}, {"minSeverity", "medium"}, {"password", password}}, context);
  ASSERT_TRUE(r.success) << r.text();
  std::string want = text;
  // 18 is the length of "min_severity = low". The expected text is the original with this one
  // stretch replaced, so each other byte is compared too.
  want.replace(want.find("min_severity = low"), 18, "min_severity = \"medium\"");
  // Compared with == inside EXPECT_TRUE so that a failure does not print two texts of 10 MiB.
  EXPECT_TRUE(config() == want);
}

// Both api_key lines are rewritten, so it does not matter which of the duplicates a reader takes.
// Form members without a line in the file, such as the server URL, are not added, and the unknown
// key other is kept. The comment line keeps its words but loses its CR.
TEST_F(ConfigCommands, SaveConfigFieldsRewritesTheFormKeys) {
  write_config(agent_section +
               "# kept as it is\r\n"
               "[sender]\n"
               "  api_key = old # comment\n"
               "api_key=second\n"
               "other = 1\n"
               "[collecte_logs]\n"
               "interval_seconds = 30");
  Json fields = form();
  // The value holds a # on purpose: inside the quotes it must not be read back as the start of a
  // comment.
  fields["api_key"] = "new key #1";
  fields["logs_interval"] = 45;
  const auto r = call_command("save_config_fields", {{"fields", fields}, {"password", password}}, context);
  ASSERT_TRUE(r.success) << r.text();
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(config(), agent_section +
                          "# kept as it is\n"
                          "[sender]\n"
                          "api_key = \"new key #1\"\n"
                          "api_key = \"new key #1\"\n"
                          "other = 1\n"
                          "[collecte_logs]\n"
                          "interval_seconds = 45\n");
  // Saving the form neither restarts a service nor, as the direct write succeeds here, needs a
  // privileged copy.
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));
  const auto back = call_command("get_config_fields", {{"password", password}}, context);
  EXPECT_EQ(back.value["api_key"], "new key #1");
  EXPECT_EQ(back.value["logs_interval"], 45);
}

TEST_F(ConfigCommands, SaveConfigFieldsStoresANewPassword) {
  // [agent] without a hash line: the installation's default opens the gate,
  // and the new password must not be dropped.
  root.write(kSettings, "default_admin_password_hash = " + sha256_hex(password) + "\n");
  write_config("[agent]\ndata_dir = /d\n[sender]\napi_key = k\n");
  Json fields = form();
  fields["admin_password"] = "n3w pass";
  ASSERT_TRUE(save_fields(fields, password).is_null());
  // The new hash line goes directly below the [agent] header, ahead of data_dir. api_key turns
  // from k into an empty string because the form was sent with its default.
  EXPECT_EQ(config(), "[agent]\nadmin_password_hash = \"" + sha256_hex("n3w pass") +
                          "\"\ndata_dir = /d\n[sender]\napi_key = \"\"\n");
  EXPECT_EQ(call_command("check_config_password", {{"password", "n3w pass"}}, context).value, true);
  // The installation's default hash is still in the settings file, but a hash stored in [agent]
  // takes its place, so the old password stops working.
  EXPECT_EQ(call_command("check_config_password", {{"password", password}}, context).value, false);
  // An empty admin_password keeps the stored hash.
  const std::string before = config();
  // Every value sent now equals what the file holds, so this save must reproduce the file exactly.
  // Hashing the empty password instead of skipping it would show as a changed hash line.
  fields["admin_password"] = "";
  fields["api_key"] = "";
  ASSERT_TRUE(save_fields(fields, "n3w pass").is_null());
  EXPECT_EQ(config(), before);
}

// The three forms fail at different points: a value that cannot be stored between quotes, a number
// sent as a string, and a missing member. admin_password has to be present even when it is empty
// and no change is wanted.
TEST_F(ConfigCommands, SaveConfigFieldsRefusalsWriteNothing) {
  const std::string original = agent_section + "[logging]\nlevel = info\n";
  write_config(original);
  Json quoted = form();
  quoted["log_level"] = "info\"\n[agent]";
  EXPECT_EQ(save_fields(quoted, password),
            "Valeur refusee pour log_level: les guillemets et les retours a la ligne ne peuvent pas etre "
            "enregistres");
  Json text_interval = form();
  text_interval["logs_interval"] = "30";
  EXPECT_EQ(
      save_fields(text_interval, password),
      "invalid args `fields` for command `save_config_fields`: invalid type: string \"30\", expected u64");
  Json no_password = form();
  no_password.erase("admin_password");
  EXPECT_EQ(save_fields(no_password, password),
            "invalid args `fields` for command `save_config_fields`: missing field `admin_password`");
  EXPECT_EQ(config(), original);
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));

  // Unreadable: the installation's default opens the gate, nothing is written.
  root.write(kSettings, "default_admin_password_hash = " + sha256_hex(password) + "\n");
  // This text has no hash that could be used, so the default written above lets the call through
  // to the read error. Had the gate refused, the answer would be about the password.
  const std::string binary = "[logging]\nlevel = \xFF\n";
  write_config(binary);
  EXPECT_EQ(save_fields(form(), password), "Cannot read config: stream did not contain valid UTF-8");
  EXPECT_EQ(config(), binary);
  std::filesystem::remove(context.paths.config_file);
  // Saving the form edits an existing text. A missing file is reported and not created, unlike
  // save_config, which replaces the whole text.
  EXPECT_EQ(save_fields(form(), password), "Cannot read config: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(context.paths.config_file));
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));
}

// Opening a FIFO for reading can wait for a writer without end, and reading /dev/zero never
// reaches an end. The commands must notice both before they open or read in the ordinary way, and
// must also leave alone whatever stands at the path.
TEST_F(ConfigCommands, SomethingElseThanAFileAtThePathAnswersAtOnce) {
  open_gate_by_settings();
  root.stand_in("systemctl", "exit 3\n");
  const auto& file = context.paths.config_file;
  // The cases below create their entry directly at the path, so its parent directory has to exist
  // first.
  std::filesystem::create_directories(file.parent_path());
  struct Case {
    std::string kind;
    std::string error;  // the system's text for it
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"fifo", "Not a regular file",
       [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
      {"link to /dev/zero", "Not a regular file",
       [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
      {"directory", "Is a directory (os error 21)",
       [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make(file);
    // Started anew for each kind and cancelled at the end of the pass, so each kind has 30 seconds
    // of its own.
    const Watchdog watchdog(30);
    EXPECT_EQ(call_command("get_config", {{"password", password}}, context).text(),
              "config.toml introuvable: " + c.error);
    const auto fields = call_command("get_config_fields", {{"password", password}}, context);
    // Nothing could be read, and the settings file gives just a hash, so the form must equal the
    // defaults in every member.
    EXPECT_EQ(fields.value, form());
    EXPECT_EQ(call_command("check_config_password", {{"password", password}}, context).value, true);
    EXPECT_EQ(call_command("get_active_response", Json::object(), context).text(),
              R"({"enabled":false,"prevention_enabled":false,"min_severity":"critical"})");
    const auto dashboard = call_command("get_dashboard", Json::object(), context);
    EXPECT_TRUE(dashboard.success) << dashboard.text();
    EXPECT_EQ(save_text("[sender]\n"), "Enregistrement refuse: config.toml n'est pas un fichier ordinaire");
    EXPECT_EQ(save_fields(form(), password), "Cannot read config: " + c.error);
    EXPECT_EQ(set_response("low"), "Cannot read config: " + c.error);
    EXPECT_FALSE(std::filesystem::exists(pkexec_log())) << "no copy, no restart";
    // is_regular_file follows links, so this fails if the FIFO, the link or the directory was
    // replaced by a written file.
    EXPECT_FALSE(std::filesystem::is_regular_file(file));
    if (std::filesystem::is_directory(file)) {
      // A file created inside the directory, such as a misplaced copy, would show up here.
      EXPECT_TRUE(std::filesystem::is_empty(file));
    }
    // Clears the path for the next kind. For the link this removes the link and not /dev/zero, and
    // it works on the directory because that is empty.
    std::filesystem::remove(file);
  }
}

// Each text writes its [agent] section in a way that is refused for a new password: a comment
// after the header, spaces inside the brackets, or a quoted key. In the first and third the file
// does hold a hash, of "old", yet the installation's password still opens the gate, so the gate
// does not use that hash either.
TEST_F(ConfigCommands, NewPasswordRefusedWhereTheAgentCouldNotReadTheFile) {
  open_gate_by_settings();
  const std::string header =
      "Nouveau mot de passe refuse: la section agent de config.toml doit commencer par la ligne [agent] "
      "seule, "
      "sans espace ni commentaire";
  const std::pair<std::string, std::string> cases[] = {
      {"[agent] # main\nadmin_password_hash = \"" + sha256_hex("old") + "\"\n[sender]\napi_key = k\n",
       header},
      {"[sender]\napi_key = k\n[ agent ]\ndata_dir = /d\n", header},
      {"[agent]\n\"admin_password_hash\" = \"" + sha256_hex("old") + "\"\n",
       "Nouveau mot de passe refuse: la cle admin_password_hash de config.toml doit etre ecrite sans "
       "guillemets"},
  };
  Json fields = form();
  fields["admin_password"] = "n3w";
  // The refusal has to depend on the new password alone. The same text is therefore tried twice:
  // first with a new password, where it must stay as it was, then without one, where the save must
  // go through.
  for (const auto& [text, refusal] : cases) {
    write_config(text);
    EXPECT_EQ(save_fields(fields, password), refusal) << text;
    EXPECT_EQ(config(), text);
    // Without a new password the same file is rewritten as before.
    Json same = form();
    same["api_key"] = "k2";
    EXPECT_TRUE(save_fields(same, password).is_null()) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(pkexec_log()));
}

// These values would pass the check for quotes and line ends, and the numbers also decode as u64,
// so each refusal comes from a separate check of what can be stored. The messages name the form's
// member, or minSeverity when the value came through set_active_response.
TEST_F(ConfigCommands, ValuesTheAgentCannotReadAreRefused) {
  const std::string text = agent_section +
                           "[sender]\napi_key = k\nbatch_size = 100\n[collecte_threats.response]\n"
                           "min_severity = low\n";
  write_config(text);
  const std::string backslash = "les barres obliques inverses ne peuvent pas etre enregistrees";
  const std::string control =
      "les caracteres de controle (sauf la tabulation) ne peuvent pas etre enregistres";
  const std::string count = "les nombres au-dela de 9223372036854775807 ne peuvent pas etre enregistres";
  // "\\t" is a backslash followed by the letter t, not a tab, and so is refused for the backslash.
  // The text with a NUL needs its length of 3, or it would end after the a.
  const std::pair<std::string, std::string> texts[] = {
      {"C:\\agent\\key", backslash}, {"\\t", backslash},   {std::string("a\0b", 3), control},
      {"k\x1b[31m", control},        {"del\x7f", control}, {"\x08", control},
  };
  for (const auto& [bad, why] : texts) {
    for (const char* member : {"api_key", "server_url", "log_level", "response_severity"}) {
      Json fields = form();
      fields[member] = bad;
      EXPECT_EQ(save_fields(fields, password), "Valeur refusee pour " + std::string(member) + ": " + why);
    }
    EXPECT_EQ(set_response(bad), "Valeur refusee pour minSeverity: " + why);
  }
  for (const char* member :
       {"logs_interval", "logs_max_events", "sender_interval", "sender_batch", "sender_rules_sync"}) {
    // TOML integers are signed 64-bit numbers with 9223372036854775807 as the largest. The first
    // value here is one more than that, the second the largest a uint64_t can hold.
    for (const uint64_t big : {9223372036854775808ull, 18446744073709551615ull}) {
      Json fields = form();
      fields[member] = big;
      EXPECT_EQ(save_fields(fields, password), "Valeur refusee pour " + std::string(member) + ": " + count);
    }
  }
  EXPECT_EQ(config(), text);
  EXPECT_FALSE(std::filesystem::exists(pkexec_log())) << "nothing copied, nothing restarted";
  // The largest count and a tab are written and read back.
  Json fields = form();
  // The largest accepted count, one below the first refused value. The file already has lines for
  // batch_size and api_key, so both values are really stored and can be read back.
  fields["sender_batch"] = 9223372036854775807ull;
  fields["api_key"] = "a\tb";
  ASSERT_TRUE(save_fields(fields, password).is_null());
  const auto back = call_command("get_config_fields", {{"password", password}}, context);
  EXPECT_EQ(back.value["sender_batch"], 9223372036854775807ull);
  EXPECT_EQ(back.value["api_key"], "a\tb");
}

// The configuration directory is a small file system of its own, full; the
// direct write is refused and pkexec runs the real cp, as root.
class FullConfigFileSystem : public ConfigCommands {
 protected:
  // The base SetUp comes first because the mount needs its paths. The mount must also come before
  // any configuration is written, or it would hide the file. A skip here keeps the test body from
  // running.
  void SetUp() override {
    ConfigCommands::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    // 64 << 10 is 65536 bytes, small enough to fill quickly.
    fs.emplace(context.paths.config_file.parent_path(), 64 << 10);
    if (!fs->ok()) GTEST_SKIP() << "cannot mount a small file system: " << fs->why();
    // For "cp source target" the script's $3 is the target, whose immutable flag is cleared before
    // the real cp runs. Any other command, such as the restart, is just logged and answered with
    // 0.
    root.stand_in("pkexec", "printf '%s\\n' \"$*\" >> '" + pkexec_log().string() +
                                "'\n[ \"$1\" = cp ] || exit 0\nchattr -i \"$3\" 2>/dev/null\nexec \"$@\"\n");
  }
  // The guard holds a file inside the mounted file system, so it is let go before the mount.
  // Resetting an empty optional does nothing, which covers a SetUp that skipped early.
  void TearDown() override {
    guard.reset();
    fs.reset();
  }
  // The configuration holds `former` (the gate's hash first), the rest of
  // the file system is filled, and the file refuses the direct write.
  void full_with(const std::string& former) {
    // The order matters: once the file system is full the former text would find no room, and once
    // the guard is in place the file refuses to be written.
    write_config(former);
    fs->fill();
    guard.emplace(context.paths.config_file);
  }
  bool copied() const { return TempRoot::read(pkexec_log()).find("cp ") != std::string::npos; }
  // SetUp creates the directory empty, so any entry in it was left by a command.
  bool temp_left() const { return !std::filesystem::is_empty(context.paths.tmp_dir); }

  std::optional<SmallFileSystem> fs;
  std::optional<Unwritable> guard;
};

// Nothing is free, and the blocks of the old text, a little over 6000 bytes, cannot hold another
// 12000. cp empties its target before it writes, so starting it would lose the old text. The
// refusal must therefore come before the copy, which copied() checks, and through all three saving
// commands.
TEST_F(FullConfigFileSystem, TextThatDoesNotFitLeavesTheFileWhole) {
  const std::string former = agent_section +
                             "[sender]\napi_key = k\n[collecte_threats.response]\nmin_severity = low\n" +
                             "# " + std::string(6000, 'o') + "\n";
  full_with(former);
  const std::string refusal =
      "Enregistrement refuse: espace disque insuffisant pour config.toml, le fichier n'a pas ete modifie";
  const std::string big(12000, 'x');
  Json fields = form();
  fields["api_key"] = big;
  EXPECT_EQ(save_text(former + "# " + big + "\n"), refusal);
  EXPECT_EQ(save_fields(fields, password), refusal);
  // The long severity holds no forbidden character, so it passes the value check and fails for
  // want of space.
  EXPECT_EQ(set_response(big), refusal);
  EXPECT_TRUE(config() == former) << "the configuration changed";
  EXPECT_FALSE(copied());
  EXPECT_FALSE(temp_left());
  EXPECT_EQ(TempRoot::read(pkexec_log()), "") << "no restart after a refused install";
}

// The new text is about 4000 bytes shorter than the old one. A check that looked at free space
// alone would refuse it; the space the old text takes up has to be counted as well.
TEST_F(FullConfigFileSystem, TextThatFitsWhereTheOldOneWasIsCopied) {
  // Nothing is free, but cp run as root first frees the old content's blocks.
  const std::string former = agent_section + "# " + std::string(16000, 'o') + "\n";
  full_with(former);
  const std::string text = agent_section + "# " + std::string(12000, 'n') + "\n";
  EXPECT_TRUE(save_text(text).is_null());
  EXPECT_TRUE(config() == text);
  // Where the guard could not make the file unwritable, the direct write may succeed and no copy
  // is needed.
  if (guard->ok()) {
    EXPECT_TRUE(copied());
  }
  EXPECT_FALSE(temp_left());
}

}  // namespace
}  // namespace quorel
