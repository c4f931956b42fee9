#pragma once
// The strict JSON tokenizer that the typed records stand on. It reads one
// text from start to end, tracks where it stopped and, on the first defect,
// keeps one error: a reason and the line and column of the stop.
//
// Positions follow one convention throughout: lines count from 1; the column
// is the number of bytes of the line before the position. A defect found at
// the byte under the cursor is reported one byte further (the column of that
// byte counted from 1); a defect found after consuming something is reported
// where consuming stopped.
//
// Nesting of arrays and objects that are read into values is limited to 127
// levels, the outermost included; skipping a value is exempt and costs no
// stack, however deep the value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/core/json.hpp"

namespace quorel::json {

// Why a read failed, and where. `line` 0 means no position was attached.
struct ReadError {
  std::string reason;
  std::size_t line = 0;
  std::size_t column = 0;

  // "<reason> at line L column C", or the bare reason without a position.
  std::string text() const;
};

// A number as written: a non-negative integer, a negative one, or anything
// else (fraction, exponent, or too many digits) as a double.
struct Number {
  enum class Kind { unsigned_integer, negative_integer, floating };
  Kind kind = Kind::unsigned_integer;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text, std::size_t start = 0) : text_(text), index_(start) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool failed() const { return failed_; }
  const ReadError& error() const { return error_; }
  std::size_t index() const { return index_; }

  // Skips blank, tab, line feed and carriage return; the next byte, or -1 at
  // the end of the text. Nothing is consumed.
  int peek_value();
  void eat() { ++index_; }

  // Values read into C++ values; false (with the error kept) on failure.
  bool read_text(std::string& out);
  bool read_boolean(bool& out);
  // A non-negative integer up to `max`; `expected` names the kind ("u64").
  bool read_unsigned(uint64_t& out, uint64_t max, std::string_view expected);
  // True in `is_null` when the next value is null (then consumed); nothing
  // consumed otherwise.
  bool read_null(bool& is_null);
  // Any value as a JSON value (nesting limited).
  bool read_any(Json& out);
  // Any well-formed value, consumed and dropped (nesting not limited).
  bool skip_value();
  // Only white space may follow the document.
  bool finish();

  // Containers. `enter` counts one nesting level and consumes the opening
  // bracket; `leave` gives the level back.
  bool enter();
  void leave() { ++remaining_depth_; }
  // The next member name of an object; `has` false at the closing brace
  // (not consumed). `first` is true before the first member.
  bool next_key(bool& first, bool& has, std::string& key);
  bool colon();
  // The next element of an array; `has` false at the closing bracket (not
  // consumed).
  bool next_element(bool& first, bool& has);
  // Closes a container whose body was read with result `ok`; returns the
  // final result. A failure without a position gets the position reached.
  bool end_object(bool ok);
  bool end_array(bool ok);

  // Failures. `fail_here` positions the error where reading stopped,
  // `fail_at_next` at the byte under the cursor, `fail_unplaced` leaves it
  // for the enclosing container to place when it closes.
  bool fail_here(std::string reason);
  bool fail_at_next(std::string reason);
  bool fail_unplaced(std::string reason);
  // The reader's reason for a value of the wrong kind at the cursor; the
  // scalar is consumed first (and may fail on its own).
  bool fail_invalid_type(std::string_view expected);
  // Gives an unplaced error the position reached.
  void place_error();

 private:
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  void position_of(std::size_t i, std::size_t& line, std::size_t& column) const;
  bool parse_ident(std::string_view rest);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool decode_hex_escape(uint32_t& out);
  bool ignore_string();
  bool parse_integer(bool positive, Number& out);
  bool parse_number(std::size_t start, bool positive, uint64_t significand, Number& out);
  bool parse_long_integer(std::size_t start, double& out);
  bool parse_decimal(std::size_t start, double& out);
  bool parse_exponent(std::size_t start, double& out);
  bool float_from_text(std::size_t start, double& out);
  bool ignore_integer();
  bool ignore_decimal();
  bool ignore_exponent();

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
  bool failed_ = false;
  bool placed_ = false;
  ReadError error_;
};

// How the reader names a value it did not expect, and the text of a double
// as the reader writes it ("90.5", "100.0", "-0.0").
std::string describe_number(const Number& n);
std::string float_text(double f);
// A text quoted with the escapes of the reader's messages: "string \"x\"".
std::string quoted_for_message(std::string_view s);

}  // namespace quorel::json
