/*
 * Decides which built-in operations the page may call, by an exact match of service and operation
 * against a fixed table. Both public functions split the name with the same helper, so they agree
 * on what counts as a built-in name. A name can have the built-in form and still be refused: the
 * form alone grants nothing.
 */
#include "ui/shell/permissions.hpp"

#include <array>
#include <optional>

namespace quorel {
namespace {

struct Grant {
  std::string_view service;
  std::string_view operation;
};

// Read-only queries of the window, the web view and the monitors, the
// application's name and version, events, and the image, menu, path,
// resource and tray helpers; and the link opener's open operation. Nothing
// here starts a program, changes a window or touches a file.
constexpr std::array kGrants = {
    Grant{"app", "name"},
    Grant{"app", "version"},
    Grant{"app", "identifier"},
    Grant{"event", "listen"},
    Grant{"event", "unlisten"},
    Grant{"event", "emit"},
    Grant{"event", "emit_to"},
    Grant{"window", "title"},
    Grant{"window", "scale_factor"},
    Grant{"window", "inner_position"},
    Grant{"window", "outer_position"},
    Grant{"window", "inner_size"},
    Grant{"window", "outer_size"},
    Grant{"window", "is_fullscreen"},
    Grant{"window", "is_maximized"},
    Grant{"window", "is_minimized"},
    Grant{"window", "is_focused"},
    Grant{"window", "is_decorated"},
    Grant{"window", "is_resizable"},
    Grant{"window", "is_visible"},
    Grant{"window", "theme"},
    Grant{"window", "current_monitor"},
    Grant{"window", "primary_monitor"},
    Grant{"window", "available_monitors"},
    Grant{"webview", "webview_position"},
    Grant{"webview", "webview_size"},
    Grant{"image", "new"},
    Grant{"image", "from_bytes"},
    Grant{"image", "rgba"},
    Grant{"image", "size"},
    Grant{"menu", "new"},
    Grant{"menu", "append"},
    Grant{"menu", "items"},
    Grant{"menu", "get"},
    Grant{"menu", "popup"},
    Grant{"path", "resolve_directory"},
    Grant{"path", "normalize"},
    Grant{"path", "join"},
    Grant{"path", "dirname"},
    Grant{"path", "extname"},
    Grant{"path", "basename"},
    Grant{"path", "is_absolute"},
    Grant{"resources", "close"},
    Grant{"tray", "new"},
    Grant{"tray", "get_by_id"},
    Grant{"tray", "set_tooltip"},
    Grant{"tray", "set_visible"},
    Grant{"opener", "open_url"},
};

// Views into the name that was split, so valid only as long as the caller's text.
struct BuiltinName {
  std::string_view service;
  std::string_view operation;
};

// Splits at the first bar after the prefix: "plugin:opener|open_url" gives "opener" and
// "open_url", and "plugin:a|b|c" gives "a" and "b|c".
std::optional<BuiltinName> split_builtin_name(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const auto bar = name.find('|');
  // Refuses a name with no bar, an empty service ("plugin:|name") or an empty operation
  // ("plugin:app|").
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return BuiltinName{name.substr(0, bar), name.substr(bar + 1)};
}

}  // namespace

bool is_builtin_name(std::string_view name) { return split_builtin_name(name).has_value(); }

// Names without the built-in form get false here too, so false alone does not tell an ordinary
// command from a refused operation.
bool builtin_permitted(std::string_view name) {
  const auto parts = split_builtin_name(name);
  if (!parts) return false;
  for (const auto& g : kGrants) {
    // Both parts must match in the same entry, with case: "window" with "version" is refused
    // although each occurs in the table.
    if (g.service == parts->service && g.operation == parts->operation) return true;
  }
  return false;
}

}  // namespace quorel
