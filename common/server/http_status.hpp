#pragma once
// How a status travels into a message: the three-digit code, one blank and the
// standard reason phrase of that code.
#include <string>
#include <string_view>

namespace quorel {

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(int code);

// "404 Not Found", "599 <unknown status code>".
std::string status_with_reason(int code);

}  // namespace quorel
