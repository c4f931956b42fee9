#pragma once
// The one rule of well-formed UTF-8 sequences (no overlongs, no surrogates,
// nothing beyond U+10FFFF), shared by every reader that checks or repairs
// UTF-8 text.
#include <cstddef>
#include <string_view>

namespace quorel {

struct Utf8Sequence {
  size_t length = 0;  // bytes of the well-formed sequence that starts the bytes; 0 when none does
  size_t prefix = 0;  // bytes at the start that can begin a well-formed sequence (length when there is one)
};

// The sequence at the start of `bytes`, which must not be empty. A sequence
// cut by the end of the bytes has length 0 and a prefix of all the bytes.
constexpr Utf8Sequence utf8_sequence(std::string_view bytes) {
  const auto c = static_cast<unsigned char>(bytes[0]);
  if (c < 0x80) return {1, 1};
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {0, 0};
  }
  for (size_t k = 1; k < need; ++k) {
    if (k >= bytes.size()) return {0, k};
    const auto d = static_cast<unsigned char>(bytes[k]);
    if (d < lo || d > hi) return {0, k};
    lo = 0x80;
    hi = 0xBF;
  }
  return {need, need};
}

}  // namespace quorel
