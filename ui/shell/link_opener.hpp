#pragma once
// The link-opening service: the page's script hands over the address of a
// clicked "_blank" link; the native side opens it with the desktop's default
// handler when it passes the pattern check.
#include <functional>
#include <string>
#include <string_view>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "ui/commands/args.hpp"

namespace quorel {

inline constexpr std::string_view kOpenLinkOperation = "plugin:opener|open_url";

// "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+"
bool link_allowed(std::string_view url);

// Opens an address with the desktop's default handler.
using LinkLauncher = std::function<Result<void>(const std::string& url)>;

// The open operation: decodes `url`, checks it, launches it; answers null.
Result<Json> open_link(const Args& args, const LinkLauncher& launch);

}  // namespace quorel
