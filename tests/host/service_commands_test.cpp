// The service commands through the command table, with stand-in pkexec and systemctl.
#include <gtest/gtest.h>

#include "tests/host/command_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::call_command;
using testing::TempRoot;

TEST(ServiceCommands, ExactTextsWhateverSystemctlPrints) {
  TempRoot root;
  CommandContext context;
  context.paths = root.host();
  const auto log = root.path() / "pkexec.log";
  // Each call appends one line with a bar after every argument, so both the argument borders and
  // the number of calls can be read from the log. "Job done" is output that must not appear in the
  // reply.
  root.stand_in("pkexec", "printf '%s|' \"$@\" >> '" + log.string() + "'; echo >> '" + log.string() +
                              "'; echo 'Job done'\n");
  const std::pair<std::string, std::string> cases[] = {
      {"start_service_cmd", "Service quorel-sender demarre"},
      {"stop_service_cmd", "Service quorel-sender arrete"},
      {"restart_service_cmd", "Service quorel-sender redemarre"},
  };
  for (const auto& [name, text] : cases) {
    const auto r = call_command(name, {{"serviceName", "quorel-sender"}}, context);
    ASSERT_TRUE(r.success) << r.text();
    // The reply is the agent's own fixed text with the unit name in it, not what the program
    // printed.
    EXPECT_EQ(r.value, text);
  }
  // One line for each command, in call order, shows that pkexec ran exactly once per command and
  // with systemctl as its first argument.
  EXPECT_EQ(
      TempRoot::read(log),
      "systemctl|start|quorel-sender|\nsystemctl|stop|quorel-sender|\nsystemctl|restart|quorel-sender|\n");
}

TEST(ServiceCommands, FailuresAndRefusals) {
  TempRoot root;
  CommandContext context;
  context.paths = root.host();
  const auto log = root.path() / "pkexec.log";
  root.stand_in("pkexec", "echo \"$@\" >> '" + log.string() + "'; echo 'Failed to start' >&2; exit 1\n");
  // A failure text is standard output, a blank and standard error. Standard output is empty here,
  // hence the leading blank.
  EXPECT_EQ(call_command("start_service_cmd", {{"serviceName", "quorel-collecte-logs"}}, context).text(),
            " Failed to start");
  // The log is cleared after the one call that was meant to run, so that its absence at the end
  // speaks for the refused calls alone.
  std::filesystem::remove(log);
  const auto unknown = call_command("restart_service_cmd", {{"serviceName", "ssh; reboot"}}, context);
  EXPECT_FALSE(unknown.success);
  // The name is compared whole and echoed unchanged; the part after the semicolon is never split
  // off.
  EXPECT_EQ(unknown.text(), "Service inconnu: ssh; reboot");
  // A wrong argument type is reported before the name is looked at, with the argument and the
  // command both named.
  EXPECT_EQ(call_command("stop_service_cmd", {{"serviceName", 3}}, context).text(),
            "invalid args `serviceName` for command `stop_service_cmd`: invalid type: integer `3`, expected "
            "a string");
  // Only the camel case key is known; the snake case spelling counts as missing.
  EXPECT_EQ(call_command("stop_service_cmd", {{"service_name", "quorel-sender"}}, context).text(),
            "command stop_service_cmd missing required key serviceName");
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(ServiceCommands, StatusList) {
  TempRoot root;
  CommandContext context;
  context.paths = root.host();
  // The third argument is the unit name, after "is-active" and "--quiet". The test exits 0 for
  // both collectors, which means running, and 1 for the sender, which means stopped.
  root.stand_in("systemctl", "[ \"$3\" != quorel-sender ]\n");
  // An argument the command does not know is ignored, not refused.
  const auto r = call_command("get_service_status", {{"ignored", 1}}, context);
  ASSERT_TRUE(r.success);
  EXPECT_EQ(
      to_compact(r.value),
      R"j([{"name":"quorel-collecte-threats","display_name":"Collecte Threats (auditd + Sigma + YARA)","running":true},)j"
      R"j({"name":"quorel-collecte-logs","display_name":"Collecte Logs (journald)","running":true},)j"
      R"j({"name":"quorel-sender","display_name":"Sender (Upload + Rules Sync)","running":false}])j");
}

}  // namespace
}  // namespace quorel
