#pragma once
// The scripts the shell injects into its own page before the page's scripts
// run: the channel script (with the run's key written in), the global script
// object with the invoke function, and the link opener's page script.
//
// In the page: window.__QUOREL__.invoke(name, args) returns a promise of the
// command's answer (args: a plain object, nothing, or bytes).
#include <string>
#include <string_view>

namespace quorel {

// The channel script with the key and the operating-system name written in
// as JSON strings.
std::string build_channel_script(std::string_view key, std::string_view os_name);

// The global script object `window.__QUOREL__`.
std::string_view global_object_script();

// Cancels clicks on "_blank" links to web, mail and phone addresses and hands
// the address to the native open operation.
std::string_view link_opener_script();

}  // namespace quorel
