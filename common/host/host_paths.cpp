/*
 * One function holds the whole layout, relative to a root; the real machine and a test tree differ
 * only in the root passed, except that the real one then looks up where the running program lies.
 */
#include "common/host/host_paths.hpp"

#include <system_error>

namespace quorel {
namespace {

HostPaths layout(const std::filesystem::path& root) {
  // The leading slash is skipped because appending an absolute path with `/` would discard `root`:
  // "/tmp" under "/t" becomes "/t/tmp".
  const auto p = [&](const char* abs) { return root / (abs + 1); };
  HostPaths h;
  h.config_file = p("/etc/quorel/config.toml");
  h.install_settings = p("/opt/quorel/quorel-edr-gui.settings");
  h.default_data_dir = p("/var/lib/quorel/data");
  h.default_sigma_dir = p("/opt/quorel/rules/sigma");
  h.default_yara_dir = p("/opt/quorel/rules/yara");
  h.proc_uptime = p("/proc/uptime");
  h.os_release = p("/etc/os-release");
  h.lsb_release = p("/etc/lsb-release");
  h.sys_class_net = p("/sys/class/net");
  h.dmi_product_uuid = p("/sys/class/dmi/id/product_uuid");
  h.machine_id = p("/etc/machine-id");
  h.tmp_dir = p("/tmp");
  h.gui_program = p("/opt/quorel/quorel-edr-gui");
  h.program_dir = p("/opt/quorel");
  return h;
}

}  // namespace

HostPaths HostPaths::system() {
  HostPaths h = layout("/");
  // The current directory when the program's own path cannot be learnt.
  h.program_dir = ".";
  // With the error code, a missing /proc gives no exception and the "." above stays.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.parent_path().empty()) h.program_dir = exe.parent_path();
  return h;
}

HostPaths HostPaths::under(const std::filesystem::path& root) { return layout(root); }

}  // namespace quorel
