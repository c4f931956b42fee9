/*
 * Asks the management server about a newer package, one platform candidate after another, and
 * shapes the result for the console. check_update reads the settings, check_running_version adds
 * the running version and the candidates, and update_check calls ask for each candidate until one
 * names a latest version. ask turns transport, status and parse failures into short errors, which
 * update_check holds back while candidates remain.
 */
#include "common/server/update_check.hpp"

#include "common/config/sender_config.hpp"
#include "common/core/version.hpp"
#include "common/host/machine_identity.hpp"
#include "common/json/json_record.hpp"
#include "common/server/http_client.hpp"
#include "common/server/http_status.hpp"
#include "common/server/server_address.hpp"
#include "common/server/version_compare.hpp"

namespace quorel {
namespace {

// An update record is a few hundred bytes; a body beyond this is no record.
constexpr size_t kMaxUpdateRecordBytes = size_t{16} << 20;

// Built on the first call and shared afterwards. The field order is part of the accepted format:
// in the array form [true, null, "2.4.0"] the third value is latest_version, so reordering the
// fields would change what such a body means.
const json::Record<UpdateInfo>& update_info_record() {
  // Every optional member has a default (absent), so the positional form may
  // stop after any value past the first.
  static const json::Record<UpdateInfo> record{
      "UpdateInfo",
      {
          json::field("update_available", &UpdateInfo::update_available),
          json::field("current_version", &UpdateInfo::current_version).with_default(),
          json::field("latest_version", &UpdateInfo::latest_version).with_default(),
          json::field("platform", &UpdateInfo::platform).with_default(),
          json::field("download_url", &UpdateInfo::download_url).with_default(),
          json::field("sha256", &UpdateInfo::sha256).with_default(),
          json::field("size_bytes", &UpdateInfo::size_bytes).with_default(),
      }};
  return record;
}

// One candidate's answer, or the failure it leaves behind.
Result<UpdateInfo> ask(std::string_view server_url, std::string_view api_key, std::string_view platform,
                       std::string_view current_version, bool verify_tls, std::chrono::milliseconds timeout) {
  HttpClientSettings settings;
  settings.timeout = timeout;
  settings.verify_tls = verify_tls;
  settings.max_body_bytes = kMaxUpdateRecordBytes;
  settings.read_failure_bodies = false;
  auto client = HttpClient::build(settings);
  if (!client) return std::move(client).take_error();

  // Both values are the console's own (letters, digits, "_" and "."), sent
  // as they are.
  auto request =
      http_get(std::string(base_address(server_url)) + "/update/check?platform=" + std::string(platform) +
               "&version=" + std::string(current_version));
  add_api_key_header(request, api_key);
  HttpResponse response = client->send(request);
  if (response.outcome == HttpResponse::Outcome::not_sent) return fail("Failed to check for updates");
  // Tested before completeness, so a 404 is reported by its status whether or not its body was
  // read.
  if (!response.success()) return fail("Update check returned " + status_with_reason(response.status));
  if (response.outcome != HttpResponse::Outcome::complete) return fail("Failed to parse update response");
  auto info = parse_update_info(std::move(response).text());
  // The parser's own error is replaced by this fixed text.
  if (!info) return fail("Failed to parse update response");
  return info;
}

}  // namespace

Result<UpdateInfo> parse_update_info(std::string_view body) {
  return json::read_document(body, update_info_record());
}

std::vector<std::string> update_candidates(std::string_view platform) {
  // The installation's own name comes first, so "linux" is asked only when "linux_gui" failed or
  // named no version.
  std::vector<std::string> candidates{std::string(platform)};
  if (platform == "linux_gui") candidates.emplace_back("linux");
  return candidates;
}

Result<UpdateInfo> update_check(std::string_view server_url, std::string_view api_key,
                                std::string_view current_version, bool verify_tls,
                                const std::vector<std::string>& candidates,
                                std::chrono::milliseconds timeout) {
  // Holds the failure that still counts once the candidates run out. If "linux_gui" fails and
  // "linux" then answers without a version, it is cleared and the default record is returned; in
  // the opposite order the failure of "linux" is returned.
  std::optional<Error> remembered;
  for (const auto& candidate : candidates) {
    auto answer = ask(server_url, api_key, candidate, current_version, verify_tls, timeout);
    if (!answer) {
      remembered = std::move(answer).take_error();
      continue;
    }
    // Only absence is tested: an empty latest_version still ends the search.
    if (!answer->latest_version) {
      remembered.reset();
      continue;
    }
    // The flag is only ever raised, so a true from the server stands whatever the versions say.
    // With false, "2.10.0" against a running "2.9.3" raises it, as 10 > 9 numerically.
    // "2.4.0-beta.1" against "2.4.0" does not, since the suffix is dropped and the triples are
    // equal. A version that cannot be parsed leaves the flag alone.
    if (!answer->update_available) {
      const auto latest = parse_version(*answer->latest_version);
      const auto current = parse_version(current_version);
      if (latest && current && is_newer(*latest, *current)) answer->update_available = true;
    }
    return answer;
  }
  if (remembered) return std::move(*remembered);
  // Reached when the last candidate asked gave no version, or when the list is empty;
  // update_available keeps its default of false.
  UpdateInfo none;
  none.current_version = std::string(current_version);
  if (!candidates.empty()) none.platform = candidates.front();
  return none;
}

Json check_update_answer_json(const UpdateInfo& info) {
  Json out = Json::object();
  out["update_available"] = info.update_available;
  // Missing versions read as the running one, so the default record shows the same version on both
  // sides.
  out["current_version"] = info.current_version.value_or(std::string(kVersion));
  out["latest_version"] = info.latest_version.value_or(std::string(kVersion));
  if (info.size_bytes) {
    // Divides as a double to keep the fraction: 1572864 bytes give 1.5.
    out["size_mb"] = static_cast<double>(*info.size_bytes) / 1048576.0;
  } else {
    out["size_mb"] = nullptr;
  }
  return out;
}

Result<UpdateInfo> check_running_version(const HostPaths& paths, const SenderConfig& sender) {
  return update_check(sender.server_url, sender.api_key, kVersion, sender.verify_tls,
                      update_candidates(platform_name(paths)));
}

Result<Json> check_update(const HostPaths& paths) {
  auto sender = read_sender_config(paths);
  if (!sender) return fail("Config error: " + sender.error());
  auto info = check_running_version(paths, *sender);
  if (!info) return std::move(info).take_error();
  return check_update_answer_json(*info);
}

}  // namespace quorel
