#pragma once
// ASCII-only case handling for protocol texts (schemes, header names,
// charset labels): letters A to Z fold, every other byte stays.
#include <algorithm>
#include <string>
#include <string_view>

namespace quorel {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// True when `text` starts with `prefix`, ignoring ASCII case.
inline bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return ascii_lower(p) == ascii_lower(t); });
}

}  // namespace quorel
