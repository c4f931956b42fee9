#pragma once
// The page's permissions for the shell's built-in operations: the default
// set of harmless operations plus opening a link. Every command of the
// command table is allowed without an entry of its own.
#include <string_view>

namespace quorel {

// True for names of the built-in operations' form, "plugin:<service>|<operation>"
// (service and operation not empty, no "|" in the service): only these leave the
// command table out, whether permitted or not.
bool is_builtin_name(std::string_view name);

// True for built-in names that the page may call.
bool builtin_permitted(std::string_view name);

}  // namespace quorel
