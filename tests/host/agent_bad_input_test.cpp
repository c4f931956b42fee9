// Hostile or broken data files through the agent data commands: each call
// answers promptly with what can be read and the defaults for the rest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/host/command_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::call_command;
using testing::TempRoot;

struct BadDataRoot {
  TempRoot root;
  CommandContext context{root.host()};
  std::filesystem::path data = root.path() / "data";

  BadDataRoot() {
    root.write("etc/quorel/config.toml", "data_dir = \"" + data.string() + "\"\n");
    root.stand_in("uname", "echo 6.1.0\n");
    root.stand_in("systemctl", "exit 3\n");
  }

  Json call(const std::string& name, const Json& args = Json::object()) {
    const auto reply = call_command(name, args, context);
    EXPECT_TRUE(reply.success) << name << ": " << reply.text();
    return reply.value;
  }
  Json dashboard() { return call("get_dashboard"); }
  std::vector<std::string> threat_rules(uint64_t count) {
    std::vector<std::string> names;
    for (const auto& t : call("get_recent_threats", {{"count", count}})) names.push_back(t["rule_name"]);
    return names;
  }
  std::vector<std::string> log_names(uint64_t count) {
    std::vector<std::string> names;
    for (const auto& l : call("get_recent_logs", {{"count", count}})) names.push_back(l["log_name"]);
    return names;
  }
};

using Names = std::vector<std::string>;

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(AgentBadInput, DeeplyNestedLinesAreSkipped) {
  BadDataRoot r;
  const std::string deep_object = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "{\"a\":";
    return s + "1" + std::string(200000, '}');
  }();
  r.root.write(r.data / "threats.jsonl",
               "{\"rule.name\":\"first\"}\n" + nested(1000000) + "\n" + "{\"rule.name\":\"deep127\",\"x\":" +
                   nested(126) + "}\n" + "{\"rule.name\":\"deep128\",\"x\":" + nested(127) + "}\n" +
                   deep_object + "\n" + std::string(1000000, '[') + "\n{\"rule.name\":\"last\"}\n");
  EXPECT_EQ(r.threat_rules(2000), (Names{"last", "deep127", "first"}));
  r.root.write(r.data / "logs.jsonl", "{\"log_name\":\"a\"}\n" + nested(1000000) + "\n" + deep_object +
                                          "\n{\"log_name\":\"b\",\"x\":" + nested(126) + "}\n");
  EXPECT_EQ(r.log_names(2000), (Names{"b", "a"}));
  EXPECT_EQ(r.dashboard()["threats_count"], 7);
}

TEST(AgentBadInput, HundredMegabyteLine) {
  BadDataRoot r;
  // One line of 100 MB between two small ones, an alert marker at its very end.
  const std::string huge =
      "{\"log_name\":\"huge\",\"m\":\"" + std::string(100 << 20, 'm') + "\",\"level\":\"error\"}";
  r.root.write(r.data / "logs.jsonl", "{\"log_name\":\"a\"}\n" + huge + "\n{\"log_name\":\"b\"}\n");
  // The window of 2000 lines lies inside the huge line: its cut piece is dropped.
  EXPECT_EQ(r.log_names(2000), Names{"b"});
  const Json info = r.dashboard();
  EXPECT_EQ(info["logs_count"], 3);
  EXPECT_EQ(info["logs_at_risk"], 1);
  // The huge line as the last one, without a line feed.
  r.root.write(r.data / "threats.jsonl", "{\"rule.name\":\"a\"}\n" + huge);
  EXPECT_EQ(r.threat_rules(2000), Names{});
  EXPECT_EQ(r.dashboard()["threats_count"], 2);
}

TEST(AgentBadInput, BinaryLines) {
  BadDataRoot r;
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 167 + 13) % 256);
  binary += "\xFF\x80\xC0\xAF\xED\xA0\x80";  // never valid UTF-8, whatever comes before
  const std::string alert = "{\"log_name\":\"alert\",\"level\":\"critical\"}\n";
  r.root.write(r.data / "logs.jsonl", alert + binary + "\n" + std::string("\0\0\0\n", 4) + alert);
  r.root.write(r.data / "threats.jsonl", binary + "\n{\"rule.name\":\"r\"}\n" + binary);
  // The NUL line is valid UTF-8 but not JSON: skipped as well.
  EXPECT_EQ(r.log_names(2000), (Names{"alert", "alert"}));
  EXPECT_EQ(r.threat_rules(2000), Names{"r"});
  const Json info = r.dashboard();
  EXPECT_EQ(info["logs_count"], static_cast<uint64_t>(std::count(alert.begin(), alert.end(), '\n') * 2 + 2 +
                                                      std::count(binary.begin(), binary.end(), '\n')));
  // A line that is not UTF-8 fails the alert count: that stretch counts 0.
  EXPECT_EQ(info["logs_at_risk"], 0);
}

TEST(AgentBadInput, DataFilesReplacedByDirectoryOrFifo) {
  BadDataRoot r;
  std::filesystem::create_directories(r.data / "logs.jsonl");
  std::filesystem::create_directories(r.data / "threats.jsonl" / "inner");
  EXPECT_EQ(r.log_names(2000), Names{});
  EXPECT_EQ(r.threat_rules(2000), Names{});
  Json info = r.dashboard();
  EXPECT_EQ(info["logs_count"], 0);
  EXPECT_EQ(info["logs_at_risk"], 0);
  EXPECT_EQ(info["threats_count"], 0);

  std::filesystem::remove_all(r.data);
  std::filesystem::create_directories(r.data);
  // FIFOs without a writer: opening one for reading must not wait for one.
  ASSERT_EQ(mkfifo((r.data / "logs.jsonl").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((r.data / "threats.jsonl").c_str(), 0600), 0);
  EXPECT_EQ(r.log_names(2000), Names{});
  EXPECT_EQ(r.threat_rules(2000), Names{});
  info = r.dashboard();
  EXPECT_EQ(to_compact(info["logs_file_size_mb"]), "0.0");
  EXPECT_EQ(info["logs_count"], 0);
  EXPECT_EQ(info["logs_at_risk"], 0);
  EXPECT_EQ(info["threats_count"], 0);
}

TEST(AgentBadInput, FourHundredDigitNumbers) {
  BadDataRoot r;
  const std::string digits(400, '9');
  // Beyond the range of a double, the number is no JSON value these readers
  // can hold: the line is skipped. A number too large for 64 bits but
  // within that range gives the member's default.
  r.root.write(r.data / "logs.jsonl", "{\"log_name\":\"skipped\",\"event_id\":" + digits + "}\n" +
                                          "{\"log_name\":\"big\",\"event_id\":" + std::string(300, '9') +
                                          ",\"level\":1" + std::string(30, '0') + ",\"record_id\":-" +
                                          std::string(300, '9') + "}\n{\"log_name\":\"x\",\"level\":0." +
                                          digits + "}\n");
  const Json logs = r.call("get_recent_logs", {{"count", 10}});
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(to_compact(logs[1]),
            R"({"timestamp":"","log_name":"big","event_id":0,"provider_name":"","level":0,"machine_name":"",)"
            R"("record_id":null})");
  EXPECT_EQ(logs[0]["log_name"], "x");
  EXPECT_EQ(logs[0]["level"], 0);
  r.root.write(r.data / "threats.jsonl", "{\"rule.name\":\"skipped\",\"n\":" + digits + "}\n" +
                                             "{\"rule.name\":\"kept\",\"n\":" + std::string(30, '1') + "}\n");
  const Json threats = r.call("get_recent_threats", {{"count", 10}});
  ASSERT_EQ(threats.size(), 1u);
  EXPECT_EQ(threats[0]["rule_name"], "kept");
}

}  // namespace
}  // namespace quorel
