#pragma once
// A cheap look at the nesting of a JSON text before it is parsed: writing a
// value back out recurses once per level, so a line nested without bound
// must be refused before a parser builds it.
#include <cstddef>
#include <string_view>

namespace quorel {

// Deepest nesting of arrays and objects that the agent's record readers accept.
inline constexpr size_t kMaxJsonNesting = 127;

// True when no array or object in the text is nested more than `max_depth`
// levels deep. Brackets inside strings (escapes included) do not count; the
// text need not be valid JSON.
bool json_nesting_within(std::string_view text, size_t max_depth = kMaxJsonNesting);

}  // namespace quorel
