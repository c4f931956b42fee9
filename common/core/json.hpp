#pragma once
// JSON values keep their members in insertion order: every answer and every
// file the console writes has a fixed member order.
#include <nlohmann/json.hpp>
#include <string>

namespace quorel {

using Json = nlohmann::ordered_json;

// Compact text of a value. Invalid UTF-8 in strings becomes U+FFFD instead of
// throwing, so no value can break an answer.
inline std::string to_compact(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}
// Two-space pretty text, same replacement rule.
inline std::string to_pretty(const Json& v) { return v.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace quorel
