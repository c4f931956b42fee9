#pragma once
// SHA-256 digests written as 64 lowercase hexadecimal characters.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorel {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// Each byte as two digits of "0123456789abcdef", high nibble first.
std::string hex_lower(const Sha256Digest& digest);

std::string sha256_hex(std::string_view bytes);

}  // namespace quorel
