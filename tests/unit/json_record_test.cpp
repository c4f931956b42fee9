// The strict record reader: accepted shapes, every kind, and the exact
// failure texts with their positions.
#include "common/json/json_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace quorel::json {
namespace {

// Between them the members cover the field kinds: optional, required, defaulted, list and text.
// `count` is the only one an object has to give, which is why nearly every input in the table
// carries it.
struct Sample {
  std::optional<std::string> name;
  uint64_t count = 0;
  std::optional<uint32_t> score;
  bool flag = false;
  std::vector<std::string> tags;
  std::string tier;
};

const Record<Sample>& sample_record() {
  // The order of the fields is also the order of the positional array form, so moving one changes
  // what `["n",7,null]` means. A field with a default may be absent but not null: `"tier":null` is
  // an error. An optional one accepts both in an object, yet the array form needs its place
  // filled: `["n",7]` fails for want of `score`, while `["n",7,null]` passes.
  static const Record<Sample> record{"Sample",
                                     {
                                         field("name", &Sample::name),
                                         field("count", &Sample::count),
                                         field("score", &Sample::score),
                                         field("flag", &Sample::flag).with_default(),
                                         field("tags", &Sample::tags, list(text)).with_default(),
                                         field("tier", &Sample::tier).with_default("analyze"),
                                     }};
  return record;
}

struct Kept {
  std::optional<std::string> id;
  std::map<std::string, Json> other;
};

// The counterpart of sample_record: it refuses the array form and collects unknown members in
// `other` instead of skipping them. Kept members have to be decoded, so limits apply to them that
// skipped ones escape.
const Record<Kept>& kept_record() {
  static const Record<Kept> record =
      Record<Kept>{"Kept", {field("id", &Kept::id)}}.objects_only().keep_others(&Kept::other);
  return record;
}

// Writes all six members, with an unset optional as null, so that one string comparison shows both
// what was read and which defaults were filled in.
std::string summary(const Sample& s) {
  Json j = Json::object();
  j["name"] = s.name ? Json(*s.name) : Json(nullptr);
  j["count"] = s.count;
  j["score"] = s.score ? Json(*s.score) : Json(nullptr);
  j["flag"] = s.flag;
  j["tags"] = s.tags;
  j["tier"] = s.tier;
  return to_compact(j);
}

// Success and failure share one string, the latter marked by `error: `, so a single table can hold
// both outcomes.
std::string read_sample(std::string_view text) {
  const auto r = read_document(text, sample_record());
  return r.ok() ? summary(*r) : "error: " + r.error();
}

// Puts nothing between the opening and closing parts. That is complete for `[` and `]`, but an
// opening such as `{"a":` needs a value inserted at depth times its length, as the table does at
// 3000 * 5.
std::string nested(const std::string& open, int depth, const std::string& close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

struct Case {
  std::string text;
  std::string expected;
};

// Columns count the bytes read on the current line, starting again at 0 after a line feed. A wrong
// scalar is reported at its last byte: in `{"count":-1}` the `1` is byte 11. A wrong array or
// object is reported before its bracket is read, so `{"count":[1]}` gives column 9. A duplicate is
// reported at the closing quote of the second name, before its value is looked at.
TEST(JsonRecord, ReadsRecordsAndReportsEveryFailureWithItsPosition) {
  const std::string ok_min =
      R"({"name":null,"count":0,"score":null,"flag":false,"tags":[],"tier":"analyze"})";
  const Case cases[] = {
      // Shapes and defaults.
      {R"({"count":1})", R"({"name":null,"count":1,"score":null,"flag":false,"tags":[],"tier":"analyze"})"},
      {" \t\r\n{\"count\":0}\n \n", ok_min},
      {R"({"name":"n","count":7,"score":90,"flag":true,"tags":["a","b"],"tier":"prevent"})",
       R"({"name":"n","count":7,"score":90,"flag":true,"tags":["a","b"],"tier":"prevent"})"},
      {R"({"count":0,"name":null,"score":null})", ok_min},
      {R"(["n",7,null])", R"({"name":"n","count":7,"score":null,"flag":false,"tags":[],"tier":"analyze"})"},
      {R"(["n",7,1,true,["x"],"t"])",
       R"({"name":"n","count":7,"score":1,"flag":true,"tags":["x"],"tier":"t"})"},
      {R"({"\u0063ount":3})",
       R"({"name":null,"count":3,"score":null,"flag":false,"tags":[],"tier":"analyze"})"},
      {R"({"count":18446744073709551615})",
       R"({"name":null,"count":18446744073709551615,"score":null,"flag":false,"tags":[],"tier":"analyze"})"},
      {R"({"name":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","count":0})",
       R"({"name":"\"\\/\b\f\n\r\té😀","count":0,"score":null,"flag":false,"tags":[],"tier":"analyze"})"},
      // Unknown members: skipped whatever they hold, repeated freely, exact case.
      {R"({"Count":"x","count":0,"zz":{"a":[1,-2.5e3,true,null,"s"]},"zz":1})", ok_min},
      {"{\"count\":0,\"deep\":" + nested("[", 5000, "]") + "}", ok_min},
      {"{\"count\":0,\"deep\":" + nested("{\"a\":", 3000, "}").replace(3000 * 5, 0, "1") + "}", ok_min},
      {R"({"count":0,"zz":"\ud800"})", ok_min},
      // Members given twice, missing, of the wrong kind or range.
      {R"({"count":1,"count":2})", "error: duplicate field `count` at line 1 column 18"},
      {R"({"name":null,"count":1,"name":"x"})", "error: duplicate field `name` at line 1 column 29"},
      {"{\n\"count\":1,\n\"count\" :2}", "error: duplicate field `count` at line 3 column 8"},
      {"{}", "error: missing field `count` at line 1 column 2"},
      {R"({"Count":1})", "error: missing field `count` at line 1 column 11"},
      {R"({"count":"10"})", R"(error: invalid type: string "10", expected u64 at line 1 column 13)"},
      {R"({"count":-1})", "error: invalid value: integer `-1`, expected u64 at line 1 column 11"},
      {R"({"count":1.5})", "error: invalid type: floating point `1.5`, expected u64 at line 1 column 12"},
      {R"({"count":1e2})", "error: invalid type: floating point `100.0`, expected u64 at line 1 column 12"},
      {R"({"count":-0})", "error: invalid type: floating point `-0.0`, expected u64 at line 1 column 11"},
      {R"({"count":18446744073709551616})",
       "error: invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 29"},
      {R"({"count":null})", "error: invalid type: null, expected u64 at line 1 column 13"},
      {R"({"count":[1]})", "error: invalid type: sequence, expected u64 at line 1 column 9"},
      {R"({"count":{}})", "error: invalid type: map, expected u64 at line 1 column 9"},
      {R"({"count":0,"score":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"count":0,"score":90.5})",
       "error: invalid type: floating point `90.5`, expected u32 at line 1 column 23"},
      {R"({"count":0,"name":5})", "error: invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"count":"a\"b\nc\u0007"})",
       R"(error: invalid type: string "a\"b\nc\u{7}", expected u64 at line 1 column 24)"},
      {R"({"count":0,"flag":"true"})",
       R"(error: invalid type: string "true", expected a boolean at line 1 column 24)"},
      {R"({"count":0,"tier":null})", "error: invalid type: null, expected a string at line 1 column 22"},
      {R"({"count":0,"tags":["a",1]})",
       "error: invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"count":0,"tags":"a"})",
       R"(error: invalid type: string "a", expected a sequence at line 1 column 21)"},
      {R"({"count":1e400})", "error: number out of range at line 1 column 14"},
      {"{\"count\":" + std::string(400, '9') + "}", "error: number out of range at line 1 column 409"},
      // Positional form.
      {R"(["n",7])", "error: invalid length 2, expected struct Sample with 6 elements at line 1 column 7"},
      {"[]", "error: invalid length 0, expected struct Sample with 6 elements at line 1 column 2"},
      {R"(["n",7,1,true,[],"t",1])", "error: trailing characters at line 1 column 22"},
      {R"(["n",7,1,true,[],"t",])", "error: trailing comma at line 1 column 22"},
      // Not a record at all.
      {R"("x")", R"(error: invalid type: string "x", expected struct Sample at line 1 column 3)"},
      {"3", "error: invalid type: integer `3`, expected struct Sample at line 1 column 1"},
      {"null", "error: invalid type: null, expected struct Sample at line 1 column 4"},
      // Malformed JSON.
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {"  \n ", "error: EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{\"count\":0}", "error: expected value at line 1 column 1"},
      {R"({"count":0} x)", "error: trailing characters at line 1 column 13"},
      {R"({"count":0}{})", "error: trailing characters at line 1 column 12"},
      {R"({"count":0,})", "error: trailing comma at line 1 column 12"},
      {R"({"count" 0})", "error: expected `:` at line 1 column 10"},
      {R"({"count":0 "name":null})", "error: expected `,` or `}` at line 1 column 12"},
      {"{1:2}", "error: key must be a string at line 1 column 2"},
      {R"({"count":0)", "error: EOF while parsing an object at line 1 column 10"},
      {R"({"count":)", "error: EOF while parsing a value at line 1 column 9"},
      {R"({"cou)", "error: EOF while parsing a string at line 1 column 5"},
      {R"({"count":0,"name":"\x"})", "error: invalid escape at line 1 column 21"},
      {R"({"count":0,"name":"\ud800"})", "error: unexpected end of hex escape at line 1 column 26"},
      {R"({"count":0,"name":"\udc00"})", "error: lone leading surrogate in hex escape at line 1 column 25"},
      {"{\"count\":0,\"name\":\"a\tb\"}",
       "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
      {"{\"count\":0,\"name\":\"\xFF\"}", "error: invalid unicode code point at line 1 column 21"},
      {"{\"count\":0,\"zz\":\"a\xC3\"}", "error: invalid unicode code point at line 1 column 20"},
      {R"({"count":01})", "error: invalid number at line 1 column 11"},
      {R"({"count":tru})", "error: expected ident at line 1 column 13"},
      {R"({"count":0,"zz":[1,]})", "error: expected value at line 1 column 20"},
      {R"({"count":0,"zz":[1 2]})", "error: expected `,` or `]` at line 1 column 20"},
      {R"({"count":0,"zz":{"a" 1}})", "error: expected `:` at line 1 column 22"},
      {R"({"count":0,"zz":1.})", "error: invalid number at line 1 column 19"},
      {R"({"count":0,"zz":[)", "error: EOF while parsing a list at line 1 column 17"},
      // A list element of the wrong kind.
      {"{\"count\":0,\"tags\":" + nested("[", 2, "]") + "}",
       "error: invalid type: sequence, expected a string at line 1 column 19"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_sample(c.text), c.expected) << c.text;
}

TEST(JsonRecord, KeptMembersAreValuesWithTheNestingLimit) {
  const auto kept = read_document(R"({"x":{"a":[1,-2,2.5,"s",null,true]},"id":"7","x":3,"y":{"b":1,"b":2}})",
                                  kept_record());
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->id, "7");
  // Repeats are allowed here, unlike for declared fields: the last `x` replaces the first, and so
  // does the last `b` inside `y`. `id` is declared, so it does not appear among the others.
  EXPECT_EQ(to_compact(Json(kept->other)), R"({"x":3,"y":{"b":2}})");

  // The record is level 1: a kept value may open 126 more levels.
  const std::string fits = "{\"x\":" + nested("[", 126, "]") + "}";
  EXPECT_TRUE(read_document(fits, kept_record()).ok());
  const std::string deep = "{\"x\":" + nested("[", 127, "]") + "}";
  // The failure falls on the bracket that would open level 128: 5 bytes of `{"x":` plus 127
  // brackets is column 132.
  EXPECT_EQ(read_document(deep, kept_record()).error(), "recursion limit exceeded at line 1 column 132");
  EXPECT_EQ(read_document(R"({"x":1e999})", kept_record()).error(),
            "number out of range at line 1 column 10");
  // The same kind of escape that passes in a skipped member fails here, because a kept string has
  // to be decoded.
  EXPECT_EQ(read_document(R"({"x":"\udc00"})", kept_record()).error(),
            "lone leading surrogate in hex escape at line 1 column 12");

  // objects_only turns the array away before reading its bracket, hence column 0. Without it, `[]`
  // would be taken as the positional form.
  EXPECT_EQ(read_document("[]", kept_record()).error(),
            "invalid type: sequence, expected struct Kept at line 1 column 0");
}

TEST(JsonRecord, NestingOfReadValuesStopsAt127Levels) {
  // read_document takes any reader, not just a record, so nested lists and free values can stand
  // at the top of the document.
  const auto lists = list(list(list(u64)));
  EXPECT_TRUE(read_document("[[[1]]]", lists).ok());
  const auto any_value = [](int depth) { return read_document(nested("[", depth, "]"), any); };
  EXPECT_TRUE(any_value(127).ok());
  EXPECT_EQ(any_value(128).error(), "recursion limit exceeded at line 1 column 128");
  // The position is the same as for 128 levels: reading stops at the first bracket too many, so
  // the depth of the input does not decide how deep the reader goes.
  EXPECT_EQ(any_value(100000).error(), "recursion limit exceeded at line 1 column 128");
  // Skipped values are not limited, and skipping them needs no stack.
  EXPECT_TRUE(
      read_document("{\"count\":0,\"deep\":" + nested("[", 1000000, "]") + "}", sample_record()).ok());
}

// These texts end up in the `invalid type: floating point` messages. There is no exponent, and a
// whole number still gets `.0`, so that it can't be mistaken for an integer.
TEST(JsonRecord, FloatsInMessagesAreWrittenInFull) {
  EXPECT_EQ(float_text(90.5), "90.5");
  EXPECT_EQ(float_text(0.02), "0.02");
  EXPECT_EQ(float_text(1e-7), "0.0000001");
  EXPECT_EQ(float_text(100.0), "100.0");
  EXPECT_EQ(float_text(1e21), "1000000000000000000000.0");
  EXPECT_EQ(float_text(-0.0), "-0.0");
  // 1.5e300 is 15 followed by 299 zeros, 301 digits before the point, so the text can't be built
  // in a small fixed buffer.
  EXPECT_EQ(float_text(1.5e300), "15" + std::string(299, '0') + ".0");
}

// Bits of the double that a JSON text reads as, or a note when it fails.
std::string read_double_bits(const std::string& number) {
  const auto r = read_document(number, any);
  if (!r.ok()) return "error: " + r.error();
  // Without this check an integer would be converted by get<double>() and could match by chance,
  // hiding that the reader chose the wrong kind.
  if (!r->is_number_float()) return "not a float: " + to_compact(*r);
  const double d = r->get<double>();
  uint64_t bits = 0;
  // Bits are compared instead of values because -0.0 == 0.0 holds, which would let a lost sign
  // through.
  std::memcpy(&bits, &d, sizeof bits);
  return std::to_string(bits);
}

// The reference for the table: the C library's own conversion, put in the same form as
// read_double_bits so that the two strings can be compared directly.
std::string strtod_bits(const std::string& number) {
  const double d = std::strtod(number.c_str(), nullptr);
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return std::to_string(bits);
}

TEST(JsonRecord, FloatsAreReadCorrectlyRounded) {
  // The 17-digit form that serializers write for round trips, where a
  // product of the digits and a power of ten lands one unit off; then long,
  // tiny, huge and subnormal forms.
  const std::string table[] = {
      "-821093.61271069094",
      "0.30000000000000004",
      "-0.17675472823209412",
      "71.941230385217662",
      "8.9591937045373718e-5",
      "123456.78901234567",
      "2.2250738585072011e-308",
      "1.7976931348623157e308",
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "9007199254740993.0",
      "1e23",
      "0.1000000000000000055511151231257827021181583404541015625",
      "3.141592653589793238462643383279",
      "18446744073709551617",
      "-99999999999999999999.5e-3",
      "1E-7",
      "5.0e+15",
  };
  for (const auto& number : table) EXPECT_EQ(read_double_bits(number), strtod_bits(number)) << number;

  // Many 17-digit texts of doubles spread over the whole range, and of
  // doubles of the size that rule metadata and coordinates hold, read back
  // as the very double that was written.
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> moderate(-1e6, 1e6);
  int checked = 0;
  while (checked < 20000) {
    double d = moderate(random);
    // Even turns take 64 random bits as a double, which spreads the exponents over the whole
    // range; odd turns keep the moderate value.
    if (checked % 2 == 0) {
      const uint64_t raw = random();
      std::memcpy(&d, &raw, sizeof d);
      // Infinities and NaN have no JSON form. Skipping them leaves `checked` as it was, so the
      // loop still ends with 20000 compared numbers.
      if (!std::isfinite(d)) continue;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    char text[40];
    // 17 significant digits are enough to identify any double, so the expected bits are those of
    // `d` itself and strtod is not needed here. %g drops a trailing point, which is why whole
    // numbers need the next step.
    std::snprintf(text, sizeof text, "%.17g", d);
    // A whole number is written with an exponent, so that it reads as a float.
    if (std::strpbrk(text, ".e") == nullptr) std::snprintf(text, sizeof text, "%.16e", d);
    ASSERT_EQ(read_double_bits(text), std::to_string(bits)) << text;
    ++checked;
  }

  // Beyond the range: too small is a zero of its sign, too large an error.
  EXPECT_EQ(read_double_bits("1e-400"), strtod_bits("0"));
  // The exponent doesn't fit in 32 bits, so it must not wrap around while being read; the result
  // is still zero with its minus sign.
  EXPECT_EQ(read_double_bits("-0.0000001e-99999999999999"), strtod_bits("-0"));
  // One digit below the table's 2.4703282292062328e-324, this is under half the smallest subnormal
  // and rounds down to zero.
  EXPECT_EQ(read_double_bits("2.4703282292062327e-324"), strtod_bits("0"));
  // Zero digits stay zero whatever the exponent, so a huge exponent alone must not be reported as
  // out of range.
  EXPECT_EQ(read_double_bits("0e999999999999"), strtod_bits("0"));
  // The largest double is about 1.7976931348623157e308, and this text lies past the point where
  // rounding would still come back to it.
  EXPECT_EQ(read_double_bits("1.7976931348623159e308"), "error: number out of range at line 1 column 22");
  EXPECT_EQ(read_double_bits("-0.001e99999999999"), "error: number out of range at line 1 column 18");
}

TEST(JsonRecord, ReadsOneMemberOfAnArgumentsObject) {
  // Three layers are told apart below: `r` says whether the text could be read, `*r` whether the
  // member was there, and `**r` whether it was something other than null.
  const auto tags = optional(list(text));
  auto r = read_member(R"({"a":1,"tags":["x"],"b":{"c":[]}})", "tags", tags);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(**r, std::optional<std::vector<std::string>>(std::vector<std::string>{"x"}));

  r = read_member(R"({"tags":["x"],"tags":["y","z"]})", "tags", tags);
  ASSERT_TRUE(r.ok() && r->has_value());
  // The last of two equal members wins, where a record would report a duplicate field.
  EXPECT_EQ((**r)->size(), 2u);

  r = read_member(R"({"a":1})", "tags", tags);
  ASSERT_TRUE(r.ok());
  // A missing member is a success without a value, so callers have to test has_value() before
  // using it.
  EXPECT_FALSE(r->has_value());

  r = read_member(R"({"tags":null})", "tags", tags);
  ASSERT_TRUE(r.ok() && r->has_value());
  // An explicit null counts as present: the outer optional is filled and the inner one is empty.
  EXPECT_FALSE(r->value().has_value());

  // Failures are the bare reason.
  EXPECT_EQ(read_member(R"({"tags":[1]})", "tags", tags).error(),
            "invalid type: integer `1`, expected a string");
  // The rule against duplicates still holds inside the member's own record; only the outer object
  // tolerates repeats.
  EXPECT_EQ(read_member(R"({"s":{"count":1,"count":1}})", "s", sample_record()).error(),
            "duplicate field `count`");
  EXPECT_EQ(read_member(R"({"s":{}})", "s", sample_record()).error(), "missing field `count`");
  // `s` has been read in full by then, yet the call fails: the rest of the object is read too, and
  // the text ends after the comma.
  EXPECT_EQ(read_member(R"({"s":1,)", "s", u64).error(), "EOF while parsing a value");
}

}  // namespace
}  // namespace quorel::json
