/*
 * Walks one line a single time with a cursor and answers its log event members, or nothing as soon
 * as a step meets a fault. The top-level object is read by its own loop, which looks up each
 * decoded key and stores the value in the matching member; everything else goes through one
 * recursive value reader that checks the syntax and keeps nothing. Both paths share the same
 * string and number readers, which take a null output where the text or the value is not wanted.
 */
#include "common/agent/log_line.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/agent/json_nesting.hpp"
#include "common/text/hex_digit.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// `none` marks a member whose value is still checked in full but then dropped.
enum class Field { none, timestamp, log_name, event_id, provider_name, level, machine_name, record_id };

Field field_of(std::string_view name) {
  static constexpr std::pair<std::string_view, Field> kFields[] = {
      {"timestamp", Field::timestamp}, {"log_name", Field::log_name},
      {"event_id", Field::event_id},   {"provider_name", Field::provider_name},
      {"level", Field::level},         {"machine_name", Field::machine_name},
      {"record_id", Field::record_id},
  };
  for (const auto& [key, field] : kFields) {
    if (name == key) return field;
  }
  return Field::none;
}

// The grammar of RFC 8259 over bytes that are valid UTF-8 (the caller has
// checked them). Every step answers false at the first fault.
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // A value other than an object starts at depth 0 and leaves `fields` at its defaults, yet still
  // answers true when it is well-formed. Requiring the cursor at the end afterwards is what
  // refuses a second value on the line.
  bool document(LogLineFields& fields) {
    skip_space();
    if (p_ < end_ && *p_ == '{') {
      if (!top_object(fields)) return false;
    } else if (!value(0)) {
      return false;
    }
    skip_space();
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool expect(char c) {
    skip_space();
    if (p_ >= end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // The members of the top-level object, taking the log event's fields.
  bool top_object(LogLineFields& fields) {
    ++p_;  // '{'
    skip_space();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string key;
    while (true) {
      skip_space();
      key.clear();
      // string() appends and steps over the opening quote unchecked, so the key has to be emptied
      // and the quote seen first. The same test refuses a comma before the closing brace, since a
      // key must follow each comma.
      if (p_ >= end_ || *p_ != '"' || !string(&key) || !expect(':')) return false;
      skip_space();
      if (!member_value(field_of(key), fields)) return false;
      skip_space();
      if (p_ >= end_) return false;
      const char c = *p_++;
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool member_value(Field field, LogLineFields& fields) {
    std::string* text = nullptr;
    uint64_t* number = nullptr;
    switch (field) {
      case Field::timestamp:
        text = &fields.timestamp;
        break;
      case Field::log_name:
        text = &fields.log_name;
        break;
      case Field::provider_name:
        text = &fields.provider_name;
        break;
      case Field::machine_name:
        text = &fields.machine_name;
        break;
      case Field::event_id:
        number = &fields.event_id;
        break;
      case Field::level:
        number = &fields.level;
        break;
      case Field::record_id:
        break;
      case Field::none:
        // The top-level object is level 1, so a container found here is opened by value() as level
        // 2.
        return value(1);
    }
    if (text != nullptr) {
      text->clear();  // the default, unless the value is a string
      return p_ < end_ && *p_ == '"' ? string(text) : value(1);
    }
    // Stays empty for a string, a fraction, a negative number or any other kind, and the member is
    // then reset below: "level":3 followed by "level":"x" ends as 0, not 3.
    std::optional<uint64_t> got;
    if (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (!this->number(&got)) return false;
    } else if (!value(1)) {
      return false;
    }
    if (number != nullptr) {
      *number = got.value_or(0);
    } else {
      fields.record_id = got;
    }
    return true;
  }

  // Any JSON value whose container stands at `depth` levels.
  bool value(size_t depth) {
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{':
      case '[':
        return container(depth + 1);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number(nullptr);
    }
  }

  bool container(size_t depth) {
    // Bounds the recursion between value() and container(), so a long run of opening brackets
    // cannot exhaust the stack.
    if (depth > kMaxJsonNesting) return false;
    const bool object = *p_++ == '{';
    const char close = object ? '}' : ']';
    skip_space();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      return true;
    }
    while (true) {
      skip_space();
      if (object && (p_ >= end_ || *p_ != '"' || !string(nullptr) || !expect(':'))) return false;
      skip_space();
      if (!value(depth)) return false;
      skip_space();
      if (p_ >= end_) return false;
      const char c = *p_++;
      if (c == close) return true;
      if (c != ',') return false;
    }
  }

  // Compares only the word's own bytes; in "truex" the x is left for the caller, which finds no
  // comma, closing bracket or end there and refuses it.
  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // A string starting at its opening quote; its text, escapes decoded,
  // goes to `out` when given.
  bool string(std::string* out) {
    ++p_;  // '"'
    while (true) {
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      // Plain bytes are copied a run at a time, up to the next quote, backslash or control byte.
      // The unsigned casts matter: with a signed char, the bytes of multibyte UTF-8 would be
      // negative and pass for control characters.
      if (out != nullptr) out->append(run, static_cast<size_t>(p_ - run));
      if (p_ >= end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_++ == '"') return true;
      if (p_ >= end_) return false;
      const char e = *p_++;
      char plain = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          plain = e;
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out != nullptr) append_utf8(*out, cp);
          // The character is already written, so this skips the append of `plain`, which is still
          // a zero byte here.
          continue;
        }
        default:
          return false;
      }
      if (out != nullptr) *out += plain;
    }
  }

  // Adds four digits onto `cp`, so callers must pass it in as zero.
  bool hex4(uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit_value(*p_++);
      if (d < 0) return false;
      cp = cp * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }

  // A number; `usable` gets its value when it is written with digits alone
  // and fits in 64 unsigned bits, and stays empty otherwise.
  bool number(std::optional<uint64_t>* usable) {
    const char* start = p_;
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
    // The power of ten of the first significant digit, as far as the
    // mantissa shows it: enough to tell a value too large for a double from
    // one too small.
    int64_t magnitude = -1;
    // Set once a nonzero digit has been seen; until then the mantissa is zero and `magnitude`
    // tells nothing.
    bool significant = false;
    bool fits = true;
    uint64_t v = 0;
    // A leading zero stands alone: in "01" the 1 is not consumed, and the caller refuses it as a
    // stray byte.
    if (*p_ == '0') {
      ++p_;
    } else {
      significant = true;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        const auto d = static_cast<uint64_t>(*p_++ - '0');
        // Tests before multiplying whether v * 10 + d would pass the 64-bit maximum. With v =
        // 1844674407370955161 a final 5 still fits and a 6 does not. Once `fits` is false, the
        // wrapped `v` is no longer used.
        if (v > (UINT64_MAX - d) / 10) fits = false;
        v = v * 10 + d;
        ++magnitude;
      }
    }
    bool integer = true;
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      ++p_;
      const char* first = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        if (!significant && *p_ != '0') {
          significant = true;
          // For 0.05 the 5 stands one place after the first decimal, which gives -2, as in 5e-2.
          magnitude = -(p_ - first) - 1;
        }
        ++p_;
      }
      if (p_ == first) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      const bool down = p_ < end_ && *p_ == '-';
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const char* first = p_;
      int64_t exponent = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        // The cap keeps the product within 64 bits however many exponent digits follow, while
        // staying far beyond the range of a double.
        exponent = std::min<int64_t>(exponent * 10 + (*p_++ - '0'), int64_t{1} << 40);
      }
      if (p_ == first) return false;
      magnitude += down ? -exponent : exponent;
    }
    if (integer && fits && !negative) {
      if (usable != nullptr) *usable = v;
      return true;
    }
    // Positive integers that fit have returned above, so this takes negative ones down to
    // -9223372036854775808. They are valid JSON, but `usable` stays empty.
    if (integer && fits && v <= static_cast<uint64_t>(INT64_MAX) + 1) return true;  // a 64-bit integer
    // Any other number is read as a double, as JSON readers do: a value
    // beyond its range is refused, one too small to hold becomes zero.
    double d = 0;
    const auto [end, ec] = std::from_chars(start + (negative ? 1 : 0), p_, d);
    // from_chars reports the same error for too large and too small, so the magnitude decides:
    // 1e400 has 400 and is refused, 1e-400 has -400 and is accepted.
    if (ec == std::errc::result_out_of_range) return !significant || magnitude < 0;
    return ec == std::errc() && end == p_;
  }

  // Never passes `end_`: a byte is compared with the end before it is read, here or by the caller
  // that has just seen it. The text is not copied and must outlive the reader.
  const char* p_;
  const char* end_;
};

}  // namespace

// Members taken before a fault are dropped with the local struct, so a caller never sees a
// half-read line.
std::optional<LogLineFields> read_log_line(std::string_view line) {
  LogLineFields fields;
  if (!Reader(line).document(fields)) return std::nullopt;
  return fields;
}

}  // namespace quorel
