#pragma once
// The update package and its script: the package that the update record
// names is downloaded, refused unless its SHA-256 digest matches the record,
// and written into a private update directory under /tmp; the script that
// installs it as root is generated beside it.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/core/result.hpp"
#include "common/server/update_check.hpp"

namespace quorel {

// The file name of the package: the text after the last "/" of the address
// as given (a query or fragment included), "quorel-update" when that is
// empty, "." or "..". Control bytes (0-31, 127) become "_", so the name on
// disk and the name in the script are the same bytes.
std::string update_package_name(std::string_view download_url);

// A path for the inside of a double-quoted bash word: a backslash before
// each of `"`, `\`, `$` and `` ` ``.
std::string script_quoted(std::string_view path);

// The 17-line script: saves the configuration to `backup`, installs
// `package` with dpkg, restores and removes the backup, starts the console
// again as the user who logged in, and removes itself (`script`).
std::string update_script_text(const std::filesystem::path& package, const std::filesystem::path& backup,
                               const std::filesystem::path& script);

// "No download URL in update info".
Error missing_download_url_error();

inline constexpr std::chrono::milliseconds kUpdateDownloadTimeout = std::chrono::seconds(300);
// The package is held whole until its digest is checked: it may be as long
// as the record's size_bytes says, and never longer than this.
inline constexpr size_t kUpdatePackageLimit = size_t{512} << 20;

// Downloads the package at info.download_url (without the API key), checks
// its SHA-256 digest against info.sha256 with the whole body in memory (a
// body longer than info.size_bytes or `limit` is "Failed to read update
// body"), and
// only then creates a new private update directory under `tmp_dir`
// ("quorel_update" and a random suffix, mode 0700) and writes the package
// into it (a new file, mode 0600). Returns the package path.
Result<std::filesystem::path> download_update(const UpdateInfo& info, bool verify_tls,
                                              const std::filesystem::path& tmp_dir,
                                              std::chrono::milliseconds timeout = kUpdateDownloadTimeout,
                                              size_t limit = kUpdatePackageLimit);

}  // namespace quorel
