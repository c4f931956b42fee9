#pragma once
// Z85 text encoding (ZeroMQ RFC 32): every 4 bytes, read as one big-endian
// 32-bit number, become 5 characters of an 85-character alphabet.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// The encoding of `bytes`; nothing when their count is not a multiple of 4.
std::optional<std::string> z85_encode(std::span<const uint8_t> bytes);

// The bytes of a Z85 text; nothing when its length is not a multiple of 5,
// a character is outside the alphabet or a group exceeds 32 bits.
std::optional<std::vector<uint8_t>> z85_decode(std::string_view text);

}  // namespace quorel
