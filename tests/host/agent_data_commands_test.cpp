// get_dashboard, get_recent_logs, get_recent_threats and get_rules_info
// through the command table, against a temporary root.
#include <gtest/gtest.h>

#include "tests/host/command_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::call_command;
using testing::TempRoot;

// A root whose configuration points at its own data directory, with
// stand-in uname and systemctl.
struct AgentRoot {
  TempRoot root;
  CommandContext context{root.host()};

  AgentRoot() {
    root.write("etc/quorel/config.toml", "data_dir = \"" + (root.path() / "data").string() + "\"\n");
    root.stand_in("uname", "echo 6.1.0\n");
    root.stand_in("systemctl", "exit 3\n");
  }

  testing::Reply operator()(const std::string& name, const std::string& args) {
    const auto reply = call_command(name, Json::parse(args), context);
    EXPECT_TRUE(reply.handled) << name;
    return reply;
  }
};

TEST(AgentDataCommands, RecentLogsAndThreats) {
  AgentRoot call;
  call.root.write(
      "data/logs.jsonl",
      "{\"log_name\":\"old\",\"level\":300}\nnot json\n{\"log_name\":\"new\",\"event_id\":4294967297}\n");
  call.root.write("data/threats.jsonl", "{\"rule.name\":\"r\",\"process.executable\":\"/bin/x\"}\n");
  const auto logs = call("get_recent_logs", R"({"count":10})");
  ASSERT_TRUE(logs.success) << logs.text();
  EXPECT_EQ(
      logs.text(),
      R"([{"timestamp":"","log_name":"new","event_id":1,"provider_name":"","level":0,"machine_name":"",)"
      R"("record_id":null},{"timestamp":"","log_name":"old","event_id":0,"provider_name":"","level":44,)"
      R"("machine_name":"","record_id":null}])");
  const auto threats = call("get_recent_threats", R"({"count":1})");
  ASSERT_TRUE(threats.success) << threats.text();
  EXPECT_EQ(threats.text(),
            R"([{"timestamp":"","rule_name":"r","severity":"","engine":"","category":"","process":"/bin/x",)"
            R"("details":"{\n  \"rule.name\": \"r\",\n  \"process.executable\": \"/bin/x\"\n}"}])");
  EXPECT_EQ(call("get_recent_logs", R"({"count":0})").text(), "[]");
  EXPECT_EQ(call("get_recent_threats", R"({"count":0})").text(), "[]");
  std::filesystem::remove_all(call.root.path() / "data");
  const auto none = call("get_recent_logs", R"({"count":2000})");
  EXPECT_TRUE(none.success);
  EXPECT_EQ(none.text(), "[]");
}

TEST(AgentDataCommands, CountMustBeAnUnsignedInteger) {
  AgentRoot call;
  for (const char* name : {"get_recent_logs", "get_recent_threats"}) {
    for (const char* args :
         {R"({"count":"10"})", R"({"count":-1})", R"({"count":2.5})", "{}", R"({"Count":1})"}) {
      const auto reply = call(name, args);
      EXPECT_FALSE(reply.success) << name << args;
      EXPECT_NE(reply.text().find(name), std::string::npos) << reply.text();
      EXPECT_NE(reply.text().find("count"), std::string::npos) << reply.text();
    }
  }
}

TEST(AgentDataCommands, DashboardAndRulesIgnoreTheirArguments) {
  AgentRoot call;
  call.root.write("data/logs.jsonl", "{\"level\":\"warning\"}\n");
  const auto dashboard = call("get_dashboard", R"({"hostname":"x","logs_count":9})");
  ASSERT_TRUE(dashboard.success);
  EXPECT_EQ(dashboard.value["logs_count"], 1);
  EXPECT_EQ(dashboard.value["logs_at_risk"], 1);
  EXPECT_EQ(dashboard.value["kernel"], "6.1.0");
  EXPECT_EQ(dashboard.value.size(), 11u);
  const auto rules = call("get_rules_info", R"({"sigma_count":5})");
  ASSERT_TRUE(rules.success);
  EXPECT_EQ(rules.text(), R"({"sigma_count":0,"yara_count":0,"sigma_files":[],"yara_files":[]})");
}

TEST(AgentDataCommands, AgentVersion) {
  AgentRoot call;
  const auto version = call("get_agent_version", R"({"x":1})");
  ASSERT_TRUE(version.success);
  EXPECT_EQ(version.text(), R"({"version":"2.3.5","build_timestamp":"2026-09-22 19:07 UTC"})");
}

}  // namespace
}  // namespace quorel
