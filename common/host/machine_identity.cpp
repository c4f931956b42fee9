/*
 * Gathers the host's identity from the kernel, from files under the given paths and from a
 * socket's chosen route. Each part is learnt by its own function, which answers with the unknown
 * text when its source fails, so one failure never hides the others. File contents pass through
 * one reader that refuses invalid UTF-8 and trims the line end.
 */
#include "common/host/machine_identity.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "common/host/read_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// The file's text trimmed at both ends; nothing when it cannot be read or
// is not valid UTF-8.
std::optional<std::string> read_trimmed_text(const std::filesystem::path& file) {
  auto bytes = read_whole_file(file);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::string(trim_unicode(*bytes));
}

// Changes ASCII letters only and does not depend on the locale, as toupper would.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_uppercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
  return out;
}

// Closes the socket on every way out.
struct SocketGuard {
  int fd;
  ~SocketGuard() {
    // A failed socket() leaves -1 here, which is not a descriptor to close.
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string identity_hostname() {
  const long max = sysconf(_SC_HOST_NAME_MAX);
  // The limit is used only from 256 up; a smaller one, or the -1 of a failed sysconf, gives 255.
  const size_t n = max >= 256 ? static_cast<size_t>(max) : 255;
  // The extra zero byte ends the name even when gethostname fills all n bytes without a
  // terminator.
  std::vector<char> buffer(n + 1, '\0');
  if (gethostname(buffer.data(), n) != 0) return std::string(kUnknownIdentity);
  return repair_utf8({buffer.data(), strnlen(buffer.data(), buffer.size())});
}

// Takes the first usable entry in the order the directory gives them, which is not sorted. The
// loopback, entries without a readable address and all-zero addresses are passed over.
std::string identity_primary_mac(const HostPaths& paths) {
  std::error_code ec;
  std::filesystem::directory_iterator it(paths.sys_class_net, ec);
  if (ec) return std::string(kUnknownIdentity);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename() == "lo") continue;
    const auto address = read_trimmed_text(it->path() / "address");
    if (!address) continue;
    const auto upper = ascii_uppercase(*address);
    if (upper.empty() || upper == "00:00:00:00:00:00") continue;
    return upper;
  }
  return std::string(kUnknownIdentity);
}

std::string machine_id_as_uuid(std::string_view machine_id) {
  // Shorter texts cannot fill the five groups, whose lengths add up to 32.
  if (machine_id.size() < 32) return std::string(machine_id);
  const auto head = machine_id.substr(0, 32);
  if (std::any_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::string(machine_id);
  }
  std::string out;
  out.reserve(36);
  size_t at = 0;
  // `at` counts the characters already taken: the groups start at 0, 8, 12, 16 and 20, and a dash
  // goes before each but the first. With four dashes the result has 36 characters.
  for (const size_t group : {8, 4, 4, 4, 12}) {
    if (at != 0) out.push_back('-');
    out.append(head.substr(at, group));
    at += group;
  }
  return ascii_uppercase(out);
}

std::string identity_system_uuid(const HostPaths& paths) {
  const auto product = read_trimmed_text(paths.dmi_product_uuid);
  // The firmware's identifier is returned as written, without a change of case. Reading it
  // commonly needs root rights, so an ordinary user gets the machine-id instead.
  if (product && !product->empty() && *product != "Not Settable") return *product;
  const auto machine_id = read_trimmed_text(paths.machine_id);
  if (!machine_id || machine_id->empty()) return std::string(kUnknownIdentity);
  return machine_id_as_uuid(*machine_id);
}

std::string local_ipv4_toward(const char* ipv4) {
  const std::string unknown(kUnknownIdentity);
  SocketGuard sock{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return unknown;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (bind(sock.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return unknown;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(53);
  if (inet_pton(AF_INET, ipv4, &peer.sin_addr) != 1) return unknown;
  int rc;
  do {
    // For a datagram socket, connect only fixes the peer and makes the kernel choose a route; the
    // local address of that route can be read afterwards, not before.
    rc = connect(sock.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return unknown;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(sock.fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET) {
    return unknown;
  }
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) return unknown;
  return text;
}

MachineIdentity machine_identity(const HostPaths& paths, std::string_view platform) {
  MachineIdentity identity;
  identity.hostname = identity_hostname();
  identity.primary_mac = identity_primary_mac(paths);
  identity.system_uuid = identity_system_uuid(paths);
  identity.local_ip = local_ipv4_toward(kRouteProbeAddress);
  identity.platform = std::string(platform);
  return identity;
}

std::string platform_name(const HostPaths& paths) {
  struct stat st {};
  // Any failure of stat, not only a missing file, counts as not installed.
  return ::stat(paths.gui_program.c_str(), &st) == 0 ? "linux_gui" : "linux";
}

}  // namespace quorel
