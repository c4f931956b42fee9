#pragma once
// UTF-8 helpers for text that comes from outside the program: bytes made into
// valid UTF-8 (each invalid sequence becomes U+FFFD) and trimming of Unicode
// white space at both ends.
#include <string>
#include <string_view>

namespace quorel {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view bytes);

// The bytes with each maximal invalid subsequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// Strips leading and trailing characters that have the Unicode White_Space
// property. The input must be valid UTF-8.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

// Appends the UTF-8 bytes of one scalar value (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quorel
