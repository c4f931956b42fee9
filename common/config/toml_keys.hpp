#pragma once
// The keys of a configuration line as a TOML reader (the agent's) sees them,
// for the editors' checks: a bare key, a "basic" key with its escapes, a
// 'literal' key, or a dotted sequence of them, blanks allowed around the
// dots. The readers of the console never use this: they compare the line's
// text as it is written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

using TomlKey = std::vector<std::string>;

// The table a header line names: "[ agent ]", "[agent] # main", "[\"agent\"]"
// and "[[agent]]" all name {"agent"}. Nothing when the trimmed line is not a
// well-formed table header.
std::optional<TomlKey> toml_header_key(std::string_view trimmed_line);

// The key of a key/value line, before its "=": "\"admin_password_hash\" = 1"
// gives {"admin_password_hash"}, "agent.level = 1" gives {"agent", "level"}.
// Nothing when the trimmed line does not start with a well-formed key and "=".
std::optional<TomlKey> toml_line_key(std::string_view trimmed_line);

}  // namespace quorel
