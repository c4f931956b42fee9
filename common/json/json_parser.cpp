/*
 * Reads JSON from a text view by moving one cursor forwards: typed readers take a value of an
 * expected kind, read_any builds a tree, and skip_value checks a value without keeping it.
 * Functions return false on failure, and the first error recorded is the one kept. A caller walks
 * a container with enter, next_key and colon or next_element for each item, then leave and
 * end_object or end_array; finish checks that only white space remains. The string and integer
 * parsers start after the opening quote or the minus sign, which their callers consume.
 */
#include "common/json/json_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/text/hex_digit.hpp"
#include "common/text/utf8.hpp"

namespace quorel::json {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// True for bytes that end the plain run of a string: quote, backslash and
// the control characters.
bool ends_plain_run(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

}  // namespace

std::string ReadError::text() const {
  if (line == 0) return reason;
  return reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void Parser::position_of(std::size_t i, std::size_t& line, std::size_t& column) const {
  const std::string_view before = text_.substr(0, i);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t start_of_line = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  std::size_t lines = 1;
  for (std::size_t k = 0; k < start_of_line; ++k) lines += before[k] == '\n';
  line = lines;
  column = i - start_of_line;
}

// Records a reason whose position is not known yet; place_error adds it later, from the cursor of
// that moment. Like the other fail functions it returns false, so that a caller can return its
// result directly.
bool Parser::fail_unplaced(std::string reason) {
  if (failed_) return false;
  failed_ = true;
  placed_ = false;
  error_.reason = std::move(reason);
  return false;
}

// For an error in what has been consumed: the position is that of the last consumed byte.
bool Parser::fail_here(std::string reason) {
  if (failed_) return false;
  fail_unplaced(std::move(reason));
  place_error();
  return false;
}

// For an error in the byte at the cursor, not consumed yet: adding one makes the column that
// byte's own. In `[1 2]` the cursor stands at index 3 and the error falls on column 4. At the end
// of the text the position stays on the last byte.
bool Parser::fail_at_next(std::string reason) {
  if (failed_) return false;
  fail_unplaced(std::move(reason));
  placed_ = true;
  position_of(std::min(text_.size(), index_ + 1), error_.line, error_.column);
  return false;
}

// Leaves a position already set alone, so the outer containers that are closed after a failure do
// not move it.
void Parser::place_error() {
  if (!failed_ || placed_) return;
  placed_ = true;
  position_of(index_, error_.line, error_.column);
}

// Skips white space and returns the next byte without consuming it, or -1 at the end of the text.
// Through unsigned char, bytes from 0x80 up stay positive and cannot be taken for the end.
int Parser::peek_value() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++index_;
  }
  return -1;
}

// `rest` is the word without its first letter, which the caller has consumed. A wrong byte is
// consumed before it is reported, so `nulx` fails at column 4.
bool Parser::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (index_ >= text_.size()) return fail_here(std::string(kEofValue));
    const char got = text_[index_++];
    if (got != expected) return fail_here(std::string(kExpectedIdent));
  }
  return true;
}

// ---- strings ----

bool Parser::decode_hex_escape(uint32_t& out) {
  // The cursor never passes the end, so the subtraction cannot wrap. With fewer than four bytes
  // left it moves to the end, which is where the error is then placed.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return fail_here(std::string(kEofString));
  }
  uint32_t value = 0;
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_digit_value(text_[index_ + k]);
    valid = valid && h >= 0;
    value = value * 16 + static_cast<uint32_t>(h < 0 ? 0 : h);
  }
  // All four digits are consumed before their validity is judged, so a bad one is reported at the
  // column of the fourth.
  index_ += 4;
  if (!valid) return fail_here(std::string(kInvalidEscape));
  out = value;
  return true;
}

bool Parser::parse_unicode_escape(std::string& out) {
  uint32_t n = 0;
  if (!decode_hex_escape(n)) return false;
  // A trailing surrogate has no meaning without a leading one before it.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(std::string(kLoneSurrogate));
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(out, n);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return fail_here(std::string(kEofString));
    const bool matches = text_[index_] == expected;
    ++index_;
    if (!matches) return fail_here(std::string(kEndOfHexEscape));
  }
  uint32_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(std::string(kLoneSurrogate));
  append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

bool Parser::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return fail_here(std::string(kEofString));
  const char c = text_[index_++];
  switch (c) {
    case '"':
      out.push_back('"');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '/':
      out.push_back('/');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      return parse_unicode_escape(out);
    default:
      return fail_here(std::string(kInvalidEscape));
  }
}

// The opening quote is consumed; reads up to and including the closing one.
bool Parser::parse_string(std::string& out) {
  out.clear();
  while (true) {
    const std::size_t start = index_;
    while (index_ < text_.size() && !ends_plain_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    // A stretch without escapes is appended in one piece; an empty one, as between two escapes,
    // adds nothing.
    out.append(text_.data() + start, index_ - start);
    if (index_ >= text_.size()) return fail_here(std::string(kEofString));
    const char c = text_[index_++];
    if (c == '"') break;
    // Only a quote, a backslash or a control character ends a run, so what is left here is a
    // control character.
    if (c != '\\') return fail_here(std::string(kControlCharacter));
    if (!parse_escape(out)) return false;
  }
  // Checked once over the whole decoded string, after the closing quote, so the error is placed at
  // that quote and not at the bad byte.
  if (!is_valid_utf8(out)) return fail_here(std::string(kInvalidCodePoint));
  return true;
}

// A skipped string is still checked to be UTF-8: a multi-byte sequence
// cannot straddle an escape, so each plain run is checked on its own.
bool Parser::ignore_string() {
  while (true) {
    const std::size_t start = index_;
    while (index_ < text_.size() && !ends_plain_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    if (index_ >= text_.size()) return fail_here(std::string(kEofString));
    if (!is_valid_utf8(text_.substr(start, index_ - start))) {
      // Steps over the byte that ended the run, so that the error is placed on it.
      ++index_;
      return fail_here(std::string(kInvalidCodePoint));
    }
    const char c = text_[index_++];
    if (c == '"') return true;
    if (c != '\\') return fail_here(std::string(kControlCharacter));
    if (index_ >= text_.size()) return fail_here(std::string(kEofString));
    // strchr also finds the terminating NUL of its list, so a NUL byte after the backslash needs
    // the test of its own below.
    const char e = text_[index_++];
    if (e == 'u') {
      uint32_t ignored = 0;
      if (!decode_hex_escape(ignored)) return false;
    } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
      return fail_here(std::string(kInvalidEscape));
    }
  }
}

// ---- numbers ----

namespace {

// For a well-formed number that no double holds: whether it lies above 1
// (too large) rather than below (too small). Its decimal magnitude is the
// count of integer digits from the first non-zero one (or minus the zeros
// that follow the point) plus the exponent, which may be of any length.
bool beyond_largest_double(std::string_view number) {
  size_t i = number[0] == '-' ? 1 : 0;
  while (i < number.size() && number[i] == '0') ++i;
  // For `1e400`, one integer digit and the exponent give 401: too large. For `0.001e-400`, two
  // zeros after the point and the exponent give -402: too small.
  long long magnitude = 0;
  while (i < number.size() && is_digit(number[i])) ++magnitude, ++i;
  if (i < number.size() && number[i] == '.') {
    ++i;
    // Zeros after the point lower the magnitude only when no non-zero digit stands before it; in
    // `10.001` they do not.
    if (magnitude == 0) {
      while (i < number.size() && number[i] == '0') --magnitude, ++i;
    }
    while (i < number.size() && is_digit(number[i])) ++i;
  }
  if (i < number.size()) {  // 'e' or 'E'
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    long long exponent = 0;
    // The cap keeps an exponent of any length from overflowing, and is still far beyond what a
    // double can hold.
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

// The number's text from `start` (its sign included) to the cursor, which
// the scanning has found well formed, as the nearest double (correctly
// rounded, whatever the count of digits).
bool Parser::float_from_text(std::size_t start, double& out) {
  const std::string_view number = text_.substr(start, index_ - start);
  // from_chars does not depend on the locale, so the point is the decimal separator everywhere. It
  // accepts a leading minus but no plus, which JSON does not allow either.
  if (std::from_chars(number.data(), number.data() + number.size(), out).ec == std::errc()) return true;
  // Beyond the range of a double: too large is an error, too small (below
  // half the least subnormal) reads as a zero of its sign.
  if (beyond_largest_double(number)) return fail_here(std::string(kNumberOutOfRange));
  out = number[0] == '-' ? -0.0 : 0.0;
  return true;
}

bool Parser::parse_exponent(std::size_t start, double& out) {
  eat();  // 'e' or 'E'
  if (peek() == '+' || peek() == '-') eat();
  if (index_ >= text_.size()) return fail_here(std::string(kEofValue));
  // The byte is consumed before it is checked, so a wrong one is reported at its own column: `1ex`
  // fails at column 3.
  const int first = static_cast<unsigned char>(text_[index_++]);
  if (!is_digit(first)) return fail_here(std::string(kInvalidNumber));
  while (is_digit(peek())) eat();
  return float_from_text(start, out);
}

bool Parser::parse_decimal(std::size_t start, double& out) {
  eat();  // '.'
  // At least one digit must follow the point, so `1.` and `1.e5` are refused.
  if (!is_digit(peek())) return fail_at_next(std::string(peek() < 0 ? kEofValue : kInvalidNumber));
  while (is_digit(peek())) eat();
  if (peek() == 'e' || peek() == 'E') return parse_exponent(start, out);
  return float_from_text(start, out);
}

// Takes over when an integer outgrows 64 bits. The remaining digits are only passed over, because
// float_from_text reads the whole number again from `start`.
bool Parser::parse_long_integer(std::size_t start, double& out) {
  while (is_digit(peek())) eat();
  if (peek() == '.') return parse_decimal(start, out);
  if (peek() == 'e' || peek() == 'E') return parse_exponent(start, out);
  return float_from_text(start, out);
}

// Settles the kind of number once its integer digits are read. A point or an exponent makes it
// floating even when the value is whole, so `1.0` and `1e2` are not integers.
bool Parser::parse_number(std::size_t start, bool positive, uint64_t significand, Number& out) {
  const int c = peek();
  if (c == '.' || c == 'e' || c == 'E') {
    out.kind = Number::Kind::floating;
    return c == '.' ? parse_decimal(start, out.f) : parse_exponent(start, out.f);
  }
  if (positive) {
    out.kind = Number::Kind::unsigned_integer;
    out.u = significand;
    return true;
  }
  // -0 and magnitudes beyond the signed range become doubles.
  if (significand == 0 || significand > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
    out.kind = Number::Kind::floating;
    out.f = -static_cast<double>(significand);
    return true;
  }
  out.kind = Number::Kind::negative_integer;
  // 2^63 does not fit a positive int64_t, so it cannot be cast first and then negated:
  // -9223372036854775808 is given as the minimum directly.
  out.i = significand == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
              ? std::numeric_limits<int64_t>::min()
              : -static_cast<int64_t>(significand);
  return true;
}

// The sign, if any, is consumed.
bool Parser::parse_integer(bool positive, Number& out) {
  // The start must take in the minus sign, or a number that becomes a double would lose it.
  const std::size_t start = positive ? index_ : index_ - 1;
  if (index_ >= text_.size()) return fail_here(std::string(kEofValue));
  const int first = static_cast<unsigned char>(text_[index_++]);
  if (first == '0') {
    // A number has no leading zeros: `01` fails at column 2, on the digit after the zero.
    if (is_digit(peek())) return fail_at_next(std::string(kInvalidNumber));
    return parse_number(start, positive, 0, out);
  }
  if (!is_digit(first)) return fail_here(std::string(kInvalidNumber));
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t significand = static_cast<uint64_t>(first - '0');
  while (is_digit(peek())) {
    const uint64_t digit = static_cast<uint64_t>(text_[index_] - '0');
    // Tests before multiplying whether the next digit still fits. The maximum is
    // 18446744073709551615, so after 1844674407370955161 a 5 is accepted and a 6 turns the number
    // into a double. The digit is not consumed yet; parse_long_integer goes on from it.
    if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
      out.kind = Number::Kind::floating;
      return parse_long_integer(start, out.f);
    }
    eat();
    significand = significand * 10 + digit;
  }
  return parse_number(start, positive, significand, out);
}

// Follows the grammar of parse_exponent without computing a value, so `1e400` can be skipped
// although reading it is out of range. The end of the text is reported as an invalid number here.
bool Parser::ignore_exponent() {
  eat();  // 'e' or 'E'
  if (peek() == '+' || peek() == '-') eat();
  if (!is_digit(peek())) {
    if (peek() >= 0) eat();
    return fail_here(std::string(kInvalidNumber));
  }
  while (is_digit(peek())) eat();
  return true;
}

bool Parser::ignore_decimal() {
  eat();  // '.'
  if (!is_digit(peek())) return fail_at_next(std::string(kInvalidNumber));
  while (is_digit(peek())) eat();
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return true;
}

// The sign, if any, is consumed.
bool Parser::ignore_integer() {
  // No value is kept, so neither the length nor the size of the number matters.
  const int first = peek();
  if (first >= 0) eat();
  if (first == '0') {
    if (is_digit(peek())) return fail_at_next(std::string(kInvalidNumber));
  } else if (is_digit(first)) {
    while (is_digit(peek())) eat();
  } else {
    return fail_here(std::string(kInvalidNumber));
  }
  if (peek() == '.') return ignore_decimal();
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return true;
}

// ---- values ----

bool Parser::fail_invalid_type(std::string_view expected) {
  // A scalar is read in full so that the message can name it: `12` where text is wanted gives
  // "invalid type: integer `12`, expected a string". A malformed scalar fails with its own error
  // instead. A container is named from its opening bracket, which is not consumed.
  std::string what;
  const int c = peek();
  if (c == 'n' || c == 't' || c == 'f') {
    eat();
    if (!parse_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
    what = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
  } else if (c == '-' || is_digit(c)) {
    if (c == '-') eat();
    Number n;
    if (!parse_integer(c != '-', n)) return false;
    what = describe_number(n);
  } else if (c == '"') {
    eat();
    std::string s;
    if (!parse_string(s)) return false;
    what = "string " + quoted_for_message(s);
  } else if (c == '[') {
    what = "sequence";
  } else if (c == '{') {
    what = "map";
  } else {
    return fail_at_next(std::string(kExpectedValue));
  }
  return fail_here("invalid type: " + what + ", expected " + std::string(expected));
}

bool Parser::read_text(std::string& out) {
  const int c = peek_value();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c != '"') return fail_invalid_type("a string");
  eat();
  return parse_string(out);
}

bool Parser::read_boolean(bool& out) {
  const int c = peek_value();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c != 't' && c != 'f') return fail_invalid_type("a boolean");
  eat();
  // The first letter already decides the value; parse_ident then checks the rest of the word, and
  // `out` is set even when that fails.
  out = c == 't';
  return parse_ident(out ? "rue" : "alse");
}

// Accepts whole numbers from 0 to `max`. A negative integer or one above `max` is an invalid
// value; `1.0`, `-0` and integers beyond 64 bits are held as doubles and so are an invalid type.
// `out` changes only on success.
bool Parser::read_unsigned(uint64_t& out, uint64_t max, std::string_view expected) {
  const int c = peek_value();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c != '-' && !is_digit(c)) return fail_invalid_type(expected);
  if (c == '-') eat();
  Number n;
  if (!parse_integer(c != '-', n)) return false;
  const std::string tail = ", expected " + std::string(expected);
  switch (n.kind) {
    case Number::Kind::unsigned_integer:
      if (n.u > max) return fail_here("invalid value: " + describe_number(n) + tail);
      out = n.u;
      return true;
    case Number::Kind::negative_integer:
      return fail_here("invalid value: " + describe_number(n) + tail);
    case Number::Kind::floating:
      return fail_here("invalid type: " + describe_number(n) + tail);
  }
  return false;
}

// Consumes a null when there is one. Otherwise it succeeds with the cursor on the value, ready for
// a typed reader; at the end of the text too, where that reader then reports the error.
bool Parser::read_null(bool& is_null) {
  is_null = peek_value() == 'n';
  if (!is_null) return true;
  eat();
  return parse_ident("ull");
}

// The remaining depth bounds how far read_any can recurse, so deep nesting ends in an error before
// it exhausts the call stack. The caller has already seen the opening bracket, which is consumed
// here without another check.
bool Parser::enter() {
  if (--remaining_depth_ == 0) return fail_at_next(std::string(kRecursionLimit));
  eat();
  return true;
}

// The caller sets `first` to true before the first call and keeps it between calls. Success with
// `has` false means the closing brace was reached; it is left for end_object to consume.
bool Parser::next_key(bool& first, bool& has, std::string& key) {
  int c = peek_value();
  has = false;
  if (c == '}') return true;
  // A comma counts as a separator only after a member. In `{,` it falls through to the key check
  // and is refused there.
  if (c == ',' && !first) {
    eat();
    c = peek_value();
  } else if (c >= 0) {
    if (!first) return fail_at_next(std::string(kExpectedObjectCommaOrEnd));
    first = false;
  } else {
    return fail_at_next(std::string(kEofObject));
  }
  if (c == '"') {
    eat();
    has = true;
    return parse_string(key);
  }
  // A brace without a comma before it has returned above, so this one follows a comma.
  if (c == '}') return fail_at_next(std::string(kTrailingComma));
  return fail_at_next(std::string(c >= 0 ? kKeyMustBeString : kEofValue));
}

bool Parser::colon() {
  const int c = peek_value();
  if (c == ':') {
    eat();
    return true;
  }
  return fail_at_next(std::string(c >= 0 ? kExpectedColon : kEofObject));
}

// Keeps the same protocol as next_key, but reads nothing of the element: with `has` true the
// cursor stands on its first byte, and the caller must read or skip it before the next call.
bool Parser::next_element(bool& first, bool& has) {
  int c = peek_value();
  has = false;
  if (c == ']') return true;
  if (c == ',' && !first) {
    eat();
    c = peek_value();
  } else if (c >= 0) {
    if (!first) return fail_at_next(std::string(kExpectedListCommaOrEnd));
    // Any byte will do before the first element, even a comma: in `[,1]` the reader of the value
    // refuses it.
    first = false;
  } else {
    return fail_at_next(std::string(kEofList));
  }
  if (c == ']') return fail_at_next(std::string(kTrailingComma));
  if (c < 0) return fail_at_next(std::string(kEofValue));
  has = true;
  return true;
}

// `ok` is the result of reading the members. A closing brace at the cursor is consumed even after
// a failure, and an error still without a position gets the one reached here. An earlier error
// with a position stays as it was.
bool Parser::end_object(bool ok) {
  const int c = peek_value();
  if (c == '}') {
    eat();
  } else if (ok) {
    ok = fail_at_next(std::string(c == ',' ? kTrailingComma : c >= 0 ? kTrailingCharacters : kEofObject));
  }
  if (!ok) place_error();
  return ok;
}

bool Parser::end_array(bool ok) {
  const int c = peek_value();
  if (c == ']') {
    eat();
  } else if (ok) {
    if (c == ',') {
      // The comma is consumed to see what follows: `]` makes it a trailing comma, anything else
      // trailing characters.
      eat();
      ok = fail_at_next(std::string(peek_value() == ']' ? kTrailingComma : kTrailingCharacters));
    } else {
      ok = fail_at_next(std::string(c >= 0 ? kTrailingCharacters : kEofList));
    }
  }
  if (!ok) place_error();
  return ok;
}

bool Parser::finish() {
  if (peek_value() >= 0) return fail_at_next(std::string(kTrailingCharacters));
  return true;
}

// Builds the value recursively, one call for each level of nesting. On failure `out` may hold the
// part of a container read so far.
bool Parser::read_any(Json& out) {
  const int c = peek_value();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  switch (c) {
    case 'n':
      eat();
      out = nullptr;
      return parse_ident("ull");
    case 't':
    case 'f':
      eat();
      out = c == 't';
      return parse_ident(c == 't' ? "rue" : "alse");
    case '"': {
      eat();
      std::string s;
      if (!parse_string(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      out = Json::array();
      bool first = true;
      bool has = false;
      bool ok = true;
      while ((ok = next_element(first, has)) && has) {
        Json element;
        if (!(ok = read_any(element))) break;
        out.push_back(std::move(element));
      }
      // Reached on success and on failure alike, so each successful enter has its leave.
      leave();
      return end_array(ok);
    }
    case '{': {
      if (!enter()) return false;
      out = Json::object();
      bool first = true;
      bool has = false;
      bool ok = true;
      std::string key;
      while ((ok = next_key(first, has, key)) && has) {
        Json value;
        if (!(ok = colon() && read_any(value))) break;
        // A repeated key replaces the earlier value, so the last one wins.
        out[key] = std::move(value);
      }
      leave();
      return end_object(ok);
    }
    default:
      if (c == '-' || is_digit(c)) {
        if (c == '-') eat();
        Number n;
        if (!parse_integer(c != '-', n)) return false;
        // The three kinds are stored with their own types, so an integer keeps all its digits
        // instead of passing through a double.
        if (n.kind == Number::Kind::unsigned_integer) out = n.u;
        if (n.kind == Number::Kind::negative_integer) out = n.i;
        if (n.kind == Number::Kind::floating) out = n.f;
        return true;
      }
      return fail_at_next(std::string(kExpectedValue));
  }
}

// Walks the value with an explicit stack of open containers, so that no
// nesting depth can exhaust the call stack.
bool Parser::skip_value() {
  std::string open;    // containers entered around the current one
  char enclosing = 0;  // the container whose next value is being read
  while (true) {
    const int c = peek_value();
    if (c < 0) return fail_at_next(std::string(kEofValue));
    // Stays 0 after a scalar; after an opening bracket it is the container just entered.
    char frame = 0;
    if (c == 'n' || c == 't' || c == 'f') {
      eat();
      if (!parse_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
    } else if (c == '-' || is_digit(c)) {
      if (c == '-') eat();
      if (!ignore_integer()) return false;
    } else if (c == '"') {
      eat();
      if (!ignore_string()) return false;
    } else if (c == '[' || c == '{') {
      // The container around the new one goes on the stack. In `[1,{"a":2}]` the `[` is pushed
      // when `{` opens, and popped when `}` closes, to go on with the list.
      if (enclosing != 0) open.push_back(enclosing);
      enclosing = 0;
      eat();
      frame = static_cast<char>(c);
    } else {
      return fail_at_next(std::string(kExpectedValue));
    }

    // True once a value is complete, when a comma or a closing bracket may follow. Just after an
    // opening bracket a comma is not accepted, so `[,` goes back to the top and fails as an
    // expected value.
    bool accept_comma = false;
    if (frame == 0) {
      if (enclosing != 0) {
        frame = enclosing;
        enclosing = 0;
      } else if (!open.empty()) {
        frame = open.back();
        open.pop_back();
      } else {
        return true;
      }
      accept_comma = true;
    }
    // Close every container that ends here, then find where the next value
    // starts.
    while (true) {
      const int d = peek_value();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (d == ']' && frame == '[') || (d == '}' && frame == '{');
      if (!closes) {
        if (d < 0) return fail_at_next(std::string(frame == '[' ? kEofList : kEofObject));
        if (accept_comma) {
          return fail_at_next(
              std::string(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
        }
        // A container was just opened and does not close at once, so its first value or key starts
        // here.
        break;
      }
      eat();
      // The outermost container has closed, so the value is complete; what follows it is left to
      // the caller.
      if (open.empty()) return true;
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    }
    if (frame == '{') {
      // Each member's key and colon are read here, both after `{` and after a comma, so the top of
      // the loop only ever meets values. In `{"a":1,}` the brace is refused here as a key that is
      // not a string.
      const int k = peek_value();
      if (k != '"') return fail_at_next(std::string(k >= 0 ? kKeyMustBeString : kEofObject));
      eat();
      if (!ignore_string()) return false;
      if (!colon()) return false;
    }
    enclosing = frame;
  }
}

// ---- how values are named in messages ----

std::string float_text(double f) {
  // Shortest digits that read back as the same double, written out without
  // an exponent, with ".0" when there is no fraction.
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back exactly, which fit the
  // buffer with room to spare.
  const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  // The exponent comes with a sign and at least two digits, as in `e+02`, which atoi reads as 2.
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int n = static_cast<int>(digits.size());
  // The digits end at or before the units place: 1.5e+02 has the digits 15 and the exponent 2, so
  // one zero is added and the text is 150.0.
  if (exponent >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    // The point falls within the digits: 1.25e+01 has the digits 125, two go before the point, and
    // the text is 12.5.
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out += "0.";
    // The exponent counts the first digit's place after the point, so one zero fewer is needed:
    // 1.25e-03 gives two zeros and the text 0.00125.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

// The kind decides which field of the number is read; the other two are not meaningful.
std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_integer:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::negative_integer:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::floating:
      return "floating point `" + float_text(n.f) + "`";
  }
  return {};
}

// Puts text between quotes for a message, with quotes, backslashes and characters that would not
// show escaped. It expects valid UTF-8, which parse_string has checked for the strings it returns.
std::string quoted_for_message(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The first byte tells the length of the sequence; the next line keeps it within the text.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    len = std::min(len, s.size() - i);
    // The mask keeps the payload bits of the first byte, and each following byte adds six. For the
    // bytes C3 A9 that is 3, then 3 << 6 | 0x29, which gives U+00E9.
    uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // Control characters, combining marks, zero-width characters and direction marks would vanish
    // from a message or change the text around them.
    const bool invisible = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xAD ||
                           (cp >= 0x300 && cp < 0x370) || (cp >= 0x200B && cp <= 0x200F) ||
                           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == 0) {
      out += "\\0";
    } else if (invisible) {
      std::string hex;
      for (uint32_t v = cp; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
      out += "\\u{" + hex + "}";
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace quorel::json
