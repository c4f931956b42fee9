#pragma once
// How a downloaded rule is named: its key for de-duplication within one
// download, its file name in the rule directory, and the address of a page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

// The first of filename, filepath, rule_name that is present; a present but
// empty one ends the search. Empty when none is present.
std::string rule_key(const std::optional<std::string>& filename, const std::optional<std::string>& filepath,
                     const std::optional<std::string>& rule_name);

// The file name of a rule: filename when present (even empty), else filepath,
// else empty; ".." then "\" then "/" become "_", and runs of "_" fold into
// one. The result never holds a "/" or a "..".
std::string sanitize_rule_file_name(const std::optional<std::string>& filename,
                                    const std::optional<std::string>& filepath);

// "{base}/rules/{engine}/{platform}?limit={limit}&offset={offset}" and
// "&tier={tier}" when a tier is given; base loses its trailing "/".
std::string rules_page_address(std::string_view server_url, std::string_view engine,
                               std::string_view platform, uint64_t limit, uint64_t offset,
                               std::optional<std::string_view> tier);

}  // namespace quorel
