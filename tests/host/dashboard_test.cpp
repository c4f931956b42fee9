// The dashboard figures with stand-in uname and systemctl and real files.
#include "common/agent/dashboard.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/agent/line_readers.hpp"
#include "common/text/utf8.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

constexpr const char* kServices =
    R"j([{"name":"quorel-collecte-threats","display_name":"Collecte Threats (auditd + Sigma + YARA)","running":true},)j"
    R"j({"name":"quorel-collecte-logs","display_name":"Collecte Logs (journald)","running":false},)j"
    R"j({"name":"quorel-sender","display_name":"Sender (Upload + Rules Sync)","running":false}])j";

std::string kernel_host_name() {
  std::ifstream in("/proc/sys/kernel/hostname");
  std::string name;
  std::getline(in, name);
  return name;
}

// A root whose configuration points at its own data directory, with
// stand-in uname and systemctl.
struct DashboardRoot {
  TempRoot root;
  HostPaths paths = root.host();
  std::filesystem::path data = root.path() / "srv data";

  DashboardRoot() {
    root.write("etc/quorel/config.toml", "[agent]\ndata_dir = \"" + data.string() + "\"\n");
    root.stand_in("uname", "[ \"$1\" = -r ] && printf ' 6.1.0-test\\t\\n' && echo noise >&2; exit 3\n");
    root.stand_in("systemctl", "[ \"$3\" = quorel-collecte-threats ]\n");
    root.write(paths.proc_uptime, "93784.52 1000.00\n");
  }
};

TEST(Dashboard, AllMembersInOrder) {
  DashboardRoot r;
  // 1572864 bytes of logs (1.5 MiB): 3 lines, 2 of them alerts.
  const std::string alert = "{\"Priority\":\"3\"}\n";
  std::string logs = alert + alert + "{\"level\":\"info\",\"p\":\"";
  logs += std::string(1572864 - logs.size() - 3, 'x') + "\"}\n";
  r.root.write(r.data / "logs.jsonl", logs);
  r.root.write(r.data / "threats.jsonl", "{}\n{}");
  AlertCountCache cache;
  const Json info = dashboard_info(r.paths, cache);
  EXPECT_EQ(to_compact(info),
            R"({"hostname":)" + to_compact(Json(repair_utf8(kernel_host_name()))) +
                R"(,"kernel":"6.1.0-test","uptime":"1j 2h 3m","logs_file_size_mb":1.5,)"
                R"("threats_file_size_mb":4.76837158203125e-06,"logs_count":3,"logs_at_risk":2,)"
                R"("threats_count":2,"threats_blocked":0,"blocage_actif":false,"services":)" +
                kServices + "}");
}

TEST(Dashboard, FallbacksWhenNothingCanBeLearnt) {
  DashboardRoot r;
  std::filesystem::remove(r.paths.proc_uptime);
  setenv("PATH", (r.root.path() / "nothing").c_str(),
         1);  // neither uname nor systemctl; restored by TempRoot
  AlertCountCache cache;
  const Json info = dashboard_info(r.paths, cache);
  EXPECT_EQ(info["kernel"], "unknown");
  EXPECT_EQ(info["uptime"], "unknown");
  EXPECT_EQ(to_compact(info["logs_file_size_mb"]), "0.0");
  EXPECT_EQ(to_compact(info["threats_file_size_mb"]), "0.0");
  EXPECT_EQ(info["logs_count"], 0);
  EXPECT_EQ(info["logs_at_risk"], 0);
  EXPECT_EQ(info["threats_count"], 0);
  for (const auto& s : info["services"]) EXPECT_EQ(s["running"], false);
}

TEST(Dashboard, DefaultDataDirectoryAndUptimeTexts) {
  TempRoot root;
  const HostPaths paths = root.host();  // no configuration file: the default data directory
  root.write(paths.default_data_dir / "logs.jsonl", "{\"level\":\"critical\"}\n");
  root.stand_in("uname", "printf 'r\\377x\\n'\n");
  root.stand_in("systemctl", "exit 1\n");
  struct Case {
    std::string content, uptime;
  } cases[] = {{"59.9 1", "0j 0h 0m"}, {"86400", "1j 0h 0m"}, {"", "unknown"}, {"up 5", "unknown"}};
  AlertCountCache cache;
  for (const auto& c : cases) {
    root.write(paths.proc_uptime, c.content);
    const Json info = dashboard_info(paths, cache);
    EXPECT_EQ(info["uptime"], c.uptime) << c.content;
    EXPECT_EQ(info["kernel"], "r\xEF\xBF\xBDx");
    EXPECT_EQ(info["logs_count"], 1);
    EXPECT_EQ(info["logs_at_risk"], 1);
  }
}

TEST(Dashboard, LogsReadOnceWhenCountedFromTheStart) {
  DashboardRoot r;
  const std::string alert = "{\"level\":\"error\"}\n", quiet = "{\"level\":\"info\"} \n";
  const auto logs = r.root.write(r.data / "logs.jsonl", alert + quiet + alert);
  std::vector<uint64_t> offsets;
  AlertCountCache cache([&](const std::filesystem::path& path, uint64_t offset) {
    offsets.push_back(offset);
    return count_alert_lines(path, offset);
  });
  const auto poll = [&] {
    const Json info = dashboard_info(r.paths, cache);
    return std::pair<uint64_t, uint64_t>(info["logs_count"], info["logs_at_risk"]);
  };
  // The first poll counts the lines and the alert lines in one reading.
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{3, 2}));
  EXPECT_EQ(offsets, std::vector<uint64_t>{});
  // Later ones read only what was appended for the alert count.
  std::ofstream(logs, std::ios::app) << alert;
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{4, 3}));
  EXPECT_EQ(offsets, std::vector<uint64_t>{3 * alert.size()});
  // Truncated, then bad text: one reading again, whose failed alert count
  // gives 0 as the count of its own would.
  r.root.write(logs, quiet + alert);
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{2, 1}));
  r.root.write(logs, alert + "\xFF\n");
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{2, 0}));
  EXPECT_EQ(offsets, std::vector<uint64_t>{3 * alert.size()});
}

// The service checks run beside the reading of logs.jsonl. A line that
// each check appends is not in logs_count, which counts what the file held
// before the checks (the long file keeps the count going while they run),
// but it is in the alert count that comes after them: on the first poll
// and on a later one.
TEST(Dashboard, LineCountBeforeAndAlertCountAfterTheServiceChecks) {
  DashboardRoot r;
  const std::string alert = "{\"level\":\"error\"}\n";
  const auto logs = r.root.write(r.data / "logs.jsonl", alert);
  std::filesystem::resize_file(logs, 64 << 20);  // a hole of zeros: no line feed
  std::ofstream(logs, std::ios::app) << "\n";
  r.root.stand_in("systemctl", "printf '%s\\n' '{\"priority\":\"1\"}' >> '" + logs.string() + "'\nexit 1\n");
  AlertCountCache cache;
  const auto poll = [&] {
    const Json info = dashboard_info(r.paths, cache);
    return std::pair<uint64_t, uint64_t>(info["logs_count"], info["logs_at_risk"]);
  };
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{2, 4}));
  EXPECT_EQ(poll(), (std::pair<uint64_t, uint64_t>{5, 7}));
}

}  // namespace
}  // namespace quorel
