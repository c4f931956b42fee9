#include "common/agent/dashboard.hpp"

#include <sys/utsname.h>

#include <cstring>
#include <future>
#include <vector>

#include "common/agent/data_file.hpp"
#include "common/agent/line_readers.hpp"
#include "common/agent/services.hpp"
#include "common/agent/uptime.hpp"
#include "common/config/config_readers.hpp"
#include "common/host/process.hpp"
#include "common/host/thread_if_possible.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

double in_mib(std::optional<uint64_t> size) {
  return static_cast<double>(size.value_or(0)) * (1.0 / 1048576.0);
}

}  // namespace

std::string host_name() {
  struct utsname names {};
  if (uname(&names) != 0) return {};
  return repair_utf8({names.nodename, strnlen(names.nodename, sizeof names.nodename)});
}

std::string kernel_release() {
  const auto run = run_capture("uname", {"-r"});
  if (!run) return "unknown";
  return std::string(trim_unicode(repair_utf8(run->stdout_bytes)));
}

namespace {

// What the dashboard learns from other sources than logs.jsonl.
struct OtherFigures {
  std::string kernel;
  uint64_t threats_count = 0;
  std::vector<ServiceStatus> services;
};

OtherFigures other_figures(const std::filesystem::path& threats) {
  OtherFigures figures;
  figures.kernel = kernel_release();
  figures.threats_count = count_lines(threats);
  figures.services = services_status();
  return figures;
}

}  // namespace

Json dashboard_info(const HostPaths& paths, AlertCountCache& alerts) {
  const auto data_dir = data_dir_from_config(paths);
  const auto logs = data_dir / "logs.jsonl";
  const auto threats = data_dir / "threats.jsonl";
  // The kernel release, the line count of threats.jsonl and the service
  // checks wait on programs and on another file: they are made on a
  // second thread while this one reads logs.jsonl (at once when no thread
  // can be started). All of them are done before the alert count starts.
  // The lines of logs.jsonl are counted up to its size before the service
  // checks start, as if they were counted before them: what is appended
  // while they run is left to the next poll.
  const auto logs_size = file_size_of(logs);
  const auto threats_size = file_size_of(threats);
  std::future<OtherFigures> others = on_thread_if_possible(other_figures, threats);
  Json info = Json::object();
  info["hostname"] = host_name();
  info["kernel"] = "";  // in its place; filled in below
  info["uptime"] = read_uptime(paths.proc_uptime);
  info["logs_file_size_mb"] = in_mib(logs_size);
  info["threats_file_size_mb"] = in_mib(threats_size);
  // When the alert count must read logs.jsonl from its start (the first
  // poll, or the file was truncated), its lines and alert lines are counted
  // in one reading; the alert count takes that result if the file has not
  // changed by then.
  std::optional<AlertCountCache::WholeCount> whole;
  if (alerts.counts_from_start(logs)) {
    auto both = count_lines_and_alerts(logs, logs_size.value_or(0));
    info["logs_count"] = both.lines;
    if (both.stamp) whole = AlertCountCache::WholeCount{*both.stamp, std::move(both.alerts)};
  } else {
    info["logs_count"] = count_lines(logs, logs_size.value_or(0));
  }
  const OtherFigures figures = others.valid() ? others.get() : other_figures(threats);
  info["kernel"] = figures.kernel;
  // After the service checks, as the count's size must be.
  info["logs_at_risk"] = alerts.count(logs, whole ? &*whole : nullptr);
  info["threats_count"] = figures.threats_count;
  info["threats_blocked"] = 0;
  info["blocage_actif"] = false;
  write_services_field(info, figures.services);
  return info;
}

}  // namespace quorel
