/*
 * Turns version text into its parts and fills the settings object that start-up uses. Parsing cuts
 * the optional tails off first and then reads three numbers. A failure gives an empty result,
 * which the builder does not test, so the built-in version must be well formed.
 */
#include "ui/shell/application_settings.hpp"

#include <charconv>

#include "common/core/version.hpp"
#include "ui/shell/page_scripts.hpp"
#include "ui/shell/window_icon.hpp"

namespace quorel {
namespace {

bool parse_number(std::string_view text, uint64_t& out) {
  // Semantic versions forbid leading zeros: "0" passes, "01" does not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // The build part goes first because it may hold dashes: "1.2.3-rc.1+b-7" gives build "b-7", then
  // pre-release "rc.1", then "1.2.3".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (v.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (v.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, dot1), v.major) ||
      !parse_number(text.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
      !parse_number(text.substr(dot2 + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

ApplicationSettings build_application_context() {
  ApplicationSettings s;
  s.product_name = std::string(kProductName);
  s.version = *parse_semantic_version(kVersion);
  s.identifier = "com.quorel.edr.console";
  s.page_directory = "frontend";
  s.bundle_icon = "icons/icon.png";
  s.window_icon = window_icon_rgba();
  s.window_icon_width = kWindowIconWidth;
  s.window_icon_height = kWindowIconHeight;

  WindowSettings main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Quorel EDR Agent";
  main.width = 1100.0;
  main.height = 750.0;
  s.windows.push_back(std::move(main));

  s.page_scripts = {std::string(global_object_script()), std::string(link_opener_script())};
  s.assets = &FrontendAssets;
  return s;
}

}  // namespace quorel
