#pragma once
// What identifies this host to a support team and to the management server:
// its name, its primary network card's hardware address, a stable machine
// identifier and its local IP address; and the platform the console is
// installed as. Read afresh on every call; nothing is kept.
#include <string>
#include <string_view>

#include "common/host/host_paths.hpp"

namespace quorel {

// The text of every identity part that cannot be learnt.
inline constexpr std::string_view kUnknownIdentity = "unknown";

// The public DNS server whose route gives the local address (nothing is sent).
inline constexpr const char* kRouteProbeAddress = "8.8.8.8";

struct MachineIdentity {
  std::string hostname;
  std::string primary_mac;
  std::string system_uuid;
  std::string local_ip;
  std::string platform;  // as the caller passed it
};

// Learns the four host parts in order; each one that fails is "unknown".
// Never fails.
MachineIdentity machine_identity(const HostPaths& paths, std::string_view platform);

// "linux_gui" when the console's program path exists (links followed),
// "linux" otherwise.
std::string platform_name(const HostPaths& paths);

// The parts on their own, for the callers and tests that need only one.
std::string identity_hostname();
std::string identity_primary_mac(const HostPaths& paths);
std::string identity_system_uuid(const HostPaths& paths);
// The local IPv4 address of the route towards `ipv4` (dotted decimal),
// learnt by connecting a UDP socket, which sends nothing.
std::string local_ipv4_toward(const char* ipv4);

// A trimmed machine-id written as an upper-case UUID (8-4-4-4-12 of its
// first 32 characters); shorter texts, and texts whose first 32 bytes are
// not all ASCII, are returned unchanged.
std::string machine_id_as_uuid(std::string_view machine_id);

}  // namespace quorel
