#pragma once
// Hexadecimal digits as they appear in escapes (JSON "\u" escapes, URL
// percent escapes): 0-9, a-f and A-F.

namespace quorel {

// The value of one hexadecimal digit, or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace quorel
