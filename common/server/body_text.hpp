#pragma once
// An answer body made into text: decoded by the charset that the answer's
// content type names (UTF-8 when it names none or one that is not known), a
// leading byte-order mark deciding over the label, each undecodable sequence
// replaced by U+FFFD.
#include <string>
#include <string_view>

namespace quorel {

// The charset parameter of a content type, unquoted; empty when there is none.
std::string charset_of(std::string_view content_type);

// The body as UTF-8 text.
std::string decode_body_text(std::string body, std::string_view content_type);

}  // namespace quorel
