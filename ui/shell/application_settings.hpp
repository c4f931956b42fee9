#pragma once
// The program's static settings: constant data built once per run on the
// start-up thread and never changed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/shell/asset_table.hpp"

namespace quorel {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none
};

struct WindowSettings {
  std::string label;
  std::string page;  // path in the embedded page files
  std::string title;
  double width = 0;
  double height = 0;
  bool centered = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorated = true;
  bool shadow = true;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool drag_drop = true;
  bool link_previews = true;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool javascript = true;
  bool private_browsing = false;
};

struct ApplicationSettings {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::string page_directory;  // the directory the embedded page table was built from
  std::string bundle_icon;
  std::span<const uint8_t> window_icon;  // raw RGBA
  int window_icon_width = 0;
  int window_icon_height = 0;
  std::vector<WindowSettings> windows;
  std::optional<std::string> security_policy;  // none: no content-security policy
  bool global_script_object = true;
  std::vector<std::string> page_scripts;  // injected after the channel script, in order
  const AssetTable* assets = nullptr;
};

// "2.3.5" and the like; nothing when the text is not a semantic version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Cannot fail on the program's own constants.
ApplicationSettings build_application_context();

}  // namespace quorel
