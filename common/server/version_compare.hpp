#pragma once
// Agent version texts as the update check compares them: "2.3.5", "v2.4",
// "2.3.5-beta.1" and the like read as a (major, minor, patch) triple.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorel {

struct VersionTriple {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;

  friend bool operator==(const VersionTriple&, const VersionTriple&) = default;
};

// White space trimmed, every leading lower-case "v" dropped, anything from
// the first "-" or "+" on dropped, then up to three "."-separated runs of
// digits (a missing minor or patch is 0, pieces after the third are ignored).
// Nothing when a piece is empty, holds anything but 0-9 or exceeds 64 bits.
std::optional<VersionTriple> parse_version(std::string_view text);

// Major first, then minor, then patch; equal triples are not newer.
bool is_newer(const VersionTriple& a, const VersionTriple& b);

}  // namespace quorel
