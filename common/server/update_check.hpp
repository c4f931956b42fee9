#pragma once
// The update check: asks the management server, for each platform of this
// installation in turn, whether a newer agent package exists, and the
// check_update_cmd answer made from the server's record.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// The server's update record.
struct UpdateInfo {
  bool update_available = false;
  std::optional<std::string> current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> platform;
  std::optional<std::string> download_url;
  std::optional<std::string> sha256;
  std::optional<uint64_t> size_bytes;
};

// The whole body as one record: an object, or an array of one to seven
// values in member order; null is absent for every member but the first.
Result<UpdateInfo> parse_update_info(std::string_view body);

// The platforms one check asks about, in order: this installation's
// platform name, then "linux" when that name is "linux_gui".
std::vector<std::string> update_candidates(std::string_view platform);

inline constexpr std::chrono::milliseconds kUpdateCheckTimeout = std::chrono::seconds(15);

// Asks each candidate in turn (see update_candidates) at
// {base}/update/check?platform={candidate}&version={current}. The first
// answer that names a latest_version is the result, its update_available
// raised to true when that version is newer than `current_version`. An
// answer without latest_version is dropped and clears an earlier failure.
// Fails with the last remembered failure: the HTTP client's own text,
// "Failed to check for updates", "Update check returned {}" or "Failed to
// parse update response". With neither, the default record.
Result<UpdateInfo> update_check(std::string_view server_url, std::string_view api_key,
                                std::string_view current_version, bool verify_tls,
                                const std::vector<std::string>& candidates,
                                std::chrono::milliseconds timeout = kUpdateCheckTimeout);

struct SenderConfig;

// update_check with the server settings, the running version and the
// candidates of this installation's platform name.
Result<UpdateInfo> check_running_version(const HostPaths& paths, const SenderConfig& sender);

// {"update_available":..,"current_version":..,"latest_version":..,"size_mb":..}
Json check_update_answer_json(const UpdateInfo& info);

// check_update_cmd: the server settings read anew, then the check for the
// running version. Fails with "Config error: {}" or the check's own text.
Result<Json> check_update(const HostPaths& paths);

}  // namespace quorel
