/*
 * Reads the key of a header or key/value line by TOML's rules, so that different spellings of one
 * key compare equal. The take_ functions receive the view by reference and remove what they read
 * from its front, so each starts where the one before stopped. take_key joins simple keys at the
 * dots, and the two public functions then check what follows the key. After a failure the view may
 * be partly consumed, and the callers give up at once.
 */
#include "common/config/toml_keys.hpp"

#include <cstdint>

#include "common/text/utf8.hpp"

namespace quorel {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view& s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
}

bool is_bare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The code point of `digits` hexadecimal digits at the start of `s`.
std::optional<uint32_t> take_hex(std::string_view& s, size_t digits) {
  if (s.size() < digits) return std::nullopt;
  uint32_t cp = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = s[i];
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) return std::nullopt;
    // Eight digits fill exactly 32 bits, so this cannot overflow.
    cp = cp * 16 + static_cast<uint32_t>(v);
  }
  s.remove_prefix(digits);
  // Surrogates and values above 10FFFF are not characters; refusing them refuses the whole key.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// The text of a "basic" key after its opening quote, up to the closing one.
std::optional<std::string> take_basic(std::string_view& s) {
  // The text a\tb" = 1 gives a, a tab and b, and leaves the view at the blank before "=". Running
  // out of text before the closing quote gives nothing.
  std::string out;
  while (!s.empty()) {
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (s.empty()) return std::nullopt;
    const char e = s.front();
    s.remove_prefix(1);
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'u':
      case 'U': {
        const auto cp = take_hex(s, e == 'u' ? 4 : 8);
        if (!cp) return std::nullopt;
        append_utf8(out, *cp);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> take_simple_key(std::string_view& s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '"') {
    s.remove_prefix(1);
    return take_basic(s);
  }
  if (s.front() == '\'') {
    const size_t close = s.find('\'', 1);
    if (close == std::string_view::npos) return std::nullopt;
    // A literal key has no escapes, so a backslash stays as it is.
    std::string out(s.substr(1, close - 1));
    s.remove_prefix(close + 1);
    return out;
  }
  size_t n = 0;
  while (n < s.size() && is_bare(s[n])) ++n;
  // A bare key needs at least one character, which refuses "= 1" and "a..b". A quoted key may be
  // empty.
  if (n == 0) return std::nullopt;
  std::string out(s.substr(0, n));
  s.remove_prefix(n);
  return out;
}

// A dotted key at the start of `s` (blanks before it and after it taken too).
std::optional<TomlKey> take_key(std::string_view& s) {
  TomlKey key;
  for (;;) {
    skip_blanks(s);
    auto part = take_simple_key(s);
    if (!part) return std::nullopt;
    key.push_back(std::move(*part));
    skip_blanks(s);
    // A part was pushed before this return, so a returned key is never empty and callers may use
    // front().
    if (s.empty() || s.front() != '.') return key;
    s.remove_prefix(1);
  }
}

}  // namespace

std::optional<TomlKey> toml_header_key(std::string_view s) {
  const bool array = s.starts_with("[[");
  if (!s.starts_with('[')) return std::nullopt;
  s.remove_prefix(array ? 2 : 1);
  auto key = take_key(s);
  if (!key) return std::nullopt;
  // The closing brackets must match the opening ones. "[[agent]] # x" leaves "]] # x" after the
  // key and is accepted, while "[[agent]" is not.
  const std::string_view close = array ? "]]" : "]";
  if (!s.starts_with(close)) return std::nullopt;
  s.remove_prefix(close.size());
  skip_blanks(s);
  // Only a comment may follow the header.
  if (!s.empty() && s.front() != '#') return std::nullopt;
  return key;
}

std::optional<TomlKey> toml_line_key(std::string_view s) {
  auto key = take_key(s);
  // take_key has already skipped the blanks before "=". The value after it is not examined.
  if (!key || !s.starts_with('=')) return std::nullopt;
  return key;
}

}  // namespace quorel
