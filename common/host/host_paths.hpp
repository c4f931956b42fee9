#pragma once
// Every absolute path the console reads or writes, in one value built once at
// start with the real locations; tests build one under a temporary root.
#include <filesystem>

namespace quorel {

struct HostPaths {
  std::filesystem::path config_file;        // /etc/quorel/config.toml
  std::filesystem::path install_settings;   // settings installed beside the program
  std::filesystem::path default_data_dir;   // /var/lib/quorel/data
  std::filesystem::path default_sigma_dir;  // /opt/quorel/rules/sigma
  std::filesystem::path default_yara_dir;   // /opt/quorel/rules/yara
  std::filesystem::path proc_uptime;        // /proc/uptime
  std::filesystem::path os_release;         // /etc/os-release
  std::filesystem::path lsb_release;        // /etc/lsb-release
  std::filesystem::path sys_class_net;      // /sys/class/net
  std::filesystem::path dmi_product_uuid;   // /sys/class/dmi/id/product_uuid
  std::filesystem::path machine_id;         // /etc/machine-id
  std::filesystem::path tmp_dir;            // /tmp
  std::filesystem::path gui_program;        // /opt/quorel/quorel-edr-gui
  std::filesystem::path program_dir;        // directory of the running program, else "."

  // The real machine's paths; program_dir from /proc/self/exe.
  static HostPaths system();
  // The same layout below `root` (for tests); program_dir is root/opt/quorel.
  static HostPaths under(const std::filesystem::path& root);
};

}  // namespace quorel
