/*
 * Fetches the package named by an update record, checks its digest and writes it to a private
 * directory, and generates the bash script that installs it. download_update takes the file name
 * from update_package_name and returns the package path, which update_script_text can then embed
 * through script_quoted. The download stays in memory until the digest matches, so a refused
 * package leaves no file behind.
 */
#include "common/server/update_package.hpp"

#include <algorithm>

#include "common/host/file_write.hpp"
#include "common/server/http_client.hpp"
#include "common/server/http_status.hpp"
#include "common/text/ascii.hpp"
#include "common/text/control_byte.hpp"
#include "common/text/sha256_hex.hpp"

namespace quorel {
namespace fs = std::filesystem;

std::string update_package_name(std::string_view download_url) {
  const size_t slash = download_url.rfind('/');
  // Cutting after the last "/" leaves a single path component, so appending the name to the update
  // directory cannot lead into another one.
  std::string name(slash == std::string_view::npos ? download_url : download_url.substr(slash + 1));
  // "." and ".." would name the update directory or /tmp itself.
  if (name.empty() || name == "." || name == "..") return "quorel-update";
  for (char& c : name) {
    if (is_control_byte(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string script_quoted(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // These four characters stay special inside double quotes in bash: a$b becomes a\$b, which
    // bash reads back as the literal name.
    if (c == '"' || c == '\\' || c == '$' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string update_script_text(const fs::path& package, const fs::path& backup, const fs::path& script) {
  const std::string pkg = script_quoted(package.string());
  const std::string bak = script_quoted(backup.string());
  const std::string self = script_quoted(script.string());
  std::string text;
  // The script does not stop at a failing command: after a failed dpkg it still restores the
  // configuration, relaunches the console and deletes itself.
  text += "#!/bin/bash\n";
  text += "sleep 3\n";
  text += "# Backup config\n";
  text += "cp /etc/quorel/config.toml \"" + bak + "\" 2>/dev/null\n";
  text += "# Install\n";
  text += "dpkg -i --force-overwrite \"" + pkg + "\"\n";
  text += "# Restore config\n";
  text += "cp \"" + bak + "\" /etc/quorel/config.toml 2>/dev/null\n";
  text += "rm -f \"" + bak + "\"\n";
  text += "# Relaunch UI as the original user\n";
  // logname fails without a login terminal, and SUDO_USER then stands in. If both are empty, the
  // else branch starts the console as the user running the script.
  text += "ORIG_USER=$(logname 2>/dev/null || echo $SUDO_USER)\n";
  text += "if [ -n \"$ORIG_USER\" ]; then\n";
  text += "    su - \"$ORIG_USER\" -c \"nohup /opt/quorel/quorel-edr-gui &\" 2>/dev/null\n";
  text += "else\n";
  text += "    nohup /opt/quorel/quorel-edr-gui &\n";
  text += "fi\n";
  text += "rm -f \"" + self + "\"\n";
  return text;
}

Error missing_download_url_error() { return fail("No download URL in update info"); }

Result<fs::path> download_update(const UpdateInfo& info, bool verify_tls, const fs::path& tmp_dir,
                                 std::chrono::milliseconds timeout, size_t limit) {
  if (!info.download_url) return missing_download_url_error();
  const std::string& url = *info.download_url;
  const std::string name = update_package_name(url);

  HttpClientSettings settings;
  settings.timeout = timeout;
  settings.verify_tls = verify_tls;
  settings.read_failure_bodies = false;
  auto client = HttpClient::build(settings);
  if (!client) return std::move(client).take_error();

  // An address cut short at a NUL byte would fetch another one than given.
  if (url.find('\0') != std::string::npos) return fail("Failed to download update");
  // The package may lie anywhere: never with the management server's key.
  auto request = http_get(url);
  // A body beyond the announced size is not the package; the fixed limit
  // bounds what a record without a size, or with a huge one, can make us hold.
  request.max_body_bytes = info.size_bytes ? std::min<uint64_t>(*info.size_bytes, limit) : limit;
  // Three separate cases follow: no status at all, a status outside success, and a successful
  // status whose body did not arrive whole.
  HttpResponse response = client->send(request);
  if (response.outcome == HttpResponse::Outcome::not_sent) return fail("Failed to download update");
  if (!response.success()) return fail("Download returned " + status_with_reason(response.status));
  if (response.outcome != HttpResponse::Outcome::complete) return fail("Failed to read update body");
  const std::string contents = std::move(response.body);

  // Nothing reaches the disk, let alone dpkg, before the digest matches.
  if (!info.sha256) {
    return fail("Le manifeste ne fournit aucune empreinte sha256 pour " + url +
                " : mise a jour refusee (integrite non verifiable)");
  }
  const std::string actual = sha256_hex(contents);
  // Only the record's digest is lowered, so upper-case hex in a record matches as long as
  // sha256_hex yields lower case.
  if (ascii_lowercase(*info.sha256) != actual) {
    return fail("SHA256 mismatch: expected " + *info.sha256 + ", got " + actual);
  }

  auto dir = make_private_dir(tmp_dir, "quorel_update");
  // Without a directory, the "XXXXXX" path serves only the error text: the test on dir comes
  // first, so nothing is written there.
  const fs::path package = (dir ? *dir : tmp_dir / "quorel_updateXXXXXX") / name;
  if (!dir || !write_new_private_file(package, contents)) {
    return fail("Failed to write update to " + package.string());
  }
  return package;
}

}  // namespace quorel
