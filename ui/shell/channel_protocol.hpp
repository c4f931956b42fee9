#pragma once
// The names both ends of the command channel agree on: the page's own
// origin, the two private schemes, the request headers of one call and the
// script interface of the fallback transport.
#include <cstddef>
#include <string_view>

namespace quorel {

// The page is served from quorel://localhost/; calls go to
// quorel-ipc://localhost/?<command, percent-encoded>.
inline constexpr std::string_view kPageScheme = "quorel";
inline constexpr std::string_view kChannelScheme = "quorel-ipc";
inline constexpr std::string_view kPageOrigin = "quorel://localhost";
inline constexpr std::string_view kPageUrl = "quorel://localhost/index.html";

// Request headers of one POST call.
inline constexpr std::string_view kKeyHeader = "Quorel-Invoke-Key";
inline constexpr std::string_view kResolveHeader = "Quorel-Callback";
inline constexpr std::string_view kRejectHeader = "Quorel-Error";

// The web view's script-message interface that the page falls back to.
inline constexpr std::string_view kMessageHandler = "quorelChannel";

// Arguments bodies above this size are refused without being decoded.
inline constexpr size_t kMaxArgumentsBytes = size_t{32} << 20;

}  // namespace quorel
