#pragma once
// The per-run key of the command channel: 16 bytes from the operating
// system's cryptographic random source, written as 20 characters of Z85.
#include <string>

#include "common/core/result.hpp"

namespace quorel {

// Fails only when the random source cannot be read.
Result<std::string> make_invoke_key();

}  // namespace quorel
