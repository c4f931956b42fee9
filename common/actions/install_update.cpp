/*
 * Carries an update through as a chain that stops at the first failure: the sender configuration,
 * the version check, the download, the script, then pkexec. Each step needs the result of an
 * earlier one, and a failure is returned under a prefix naming the step. A success after the
 * download means only that pkexec was started, not that the package is installed.
 */
#include "common/actions/install_update.hpp"

#include <filesystem>

#include "common/config/sender_config.hpp"
#include "common/core/version.hpp"
#include "common/host/file_write.hpp"
#include "common/host/process.hpp"
#include "common/server/update_check.hpp"
#include "common/server/update_package.hpp"

namespace quorel {

namespace fs = std::filesystem;

Result<std::string> install_update(const HostPaths& paths) {
  auto sender = read_sender_config(paths);
  if (!sender) return fail("Config error: " + sender.error());
  auto info = check_running_version(paths, *sender);
  if (!info) return fail("Check failed: " + info.error());
  if (!info->update_available) return std::string("Deja a jour");

  auto package = download_update(*info, sender->verify_tls, paths.tmp_dir);
  if (!package) return fail("Telechargement echoue: " + package.error());

  // The script and the configuration backup path share the package's directory, so wherever
  // download_update put the package decides all three.
  const fs::path dir = package->parent_path();
  const fs::path script = dir / "quorel_update.sh";
  const fs::path backup = dir / "quorel_config_backup.toml";
  auto written = write_new_private_file(script, update_script_text(*package, backup, script));
  if (!written) return fail("Failed to write update script: " + written.error());

  // pkexec asks for the administrator's password while the console answers;
  // without a graphical agent it asks on the console's own terminal.
  auto started = spawn_unwaited("pkexec", {"bash", script.string()});
  if (!started) return fail("Echec execution: " + started.error());
  return "Installation de v" + info->latest_version.value_or(std::string(kVersion)) +
         " en cours... L'application va redemarrer.";
}

}  // namespace quorel
