#pragma once
// The page's permissions for the shell's built-in operations: the default
// set of harmless operations plus opening a link. Every command of the
// command table is allowed without an entry of its own.
#include <string_view>

namespace quorel {

// True for "plugin:<service>|<operation>" names that the page may call.
bool builtin_permitted(std::string_view name);

}  // namespace quorel
