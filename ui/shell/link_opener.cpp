/*
 * Checks an address against a fixed pattern and calls the launcher only on a match; a refusal
 * comes back as an error.
 */
#include "ui/shell/link_opener.hpp"

#include <regex>

namespace quorel {

bool link_allowed(std::string_view url) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
  // Two characters must follow the prefix: "tel:12" passes, "tel:1" fails.
  return std::regex_search(url.begin(), url.end(), pattern);
}

Result<Json> open_link(const Args& args, const LinkLauncher& launch) {
  auto url = args.text("url");
  if (!url) return std::move(url).take_error();
  if (!link_allowed(*url)) return fail("Not allowed to open url " + *url);
  auto opened = launch(*url);
  if (!opened) return std::move(opened).take_error();
  return Json(nullptr);
}

}  // namespace quorel
