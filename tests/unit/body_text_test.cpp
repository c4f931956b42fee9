/*
 * Turns raw body bytes into UTF-8 text according to the content type and checks the result.
 * charset_of extracts the label from the header value, and decode_body_text takes the body with
 * the whole header value. A byte order mark outranks the label, and without a known label the
 * bytes are read as UTF-8. Bytes that do not decode become replacement characters, so the result
 * is text in each case and not an error.
 */
#include "common/server/body_text.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

using namespace std::string_literals;

// The parameter name matches in any case, and quotes and surrounding spaces are dropped, but the
// label keeps its own case. No parameter gives an empty label.
TEST(CharsetOf, ReadsTheParameterWhereverItStands) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/json", ""},
      {"application/json; charset=utf-8", "utf-8"},
      {"application/json;charset=\"ISO-8859-1\"", "ISO-8859-1"},
      {"text/plain; format=flowed; CHARSET = latin1 ", "latin1"},
      {"", ""},
  };
  for (const auto& [type, charset] : cases) EXPECT_EQ(charset_of(type), charset) << type;
}

TEST(DecodeBodyText, DecodesByCharsetAndMarkWithReplacement) {
  struct Case {
    std::string body, type, text;
  };
  // The s suffix keeps the zero bytes of the UTF-16 rows, which a plain literal would cut at the
  // first one. The us-ascii label is read as windows-1252 too, so 0xFF becomes U+00FF and not a
  // replacement.
  const Case cases[] = {
      {"caf\xC3\xA9", "application/json", "caf\xC3\xA9"},
      {"caf\xE9", "application/json", "caf\xEF\xBF\xBD"},  // not UTF-8: replaced
      {"caf\xE9", "application/json; charset=iso-8859-1", "caf\xC3\xA9"},
      {"\x80", "text/plain; charset=windows-1252", "\xE2\x82\xAC"},  // Latin labels read as 1252
      {"\xEF\xBB\xBF{}", "application/json", "{}"},                  // UTF-8 mark removed
      {"\xEF\xBB\xBF{}", "application/json; charset=latin1", "{}"},  // the mark decides
      {"\xFF\xFE{\0}\0"s, "application/json", "{}"},                 // UTF-16 by its mark
      {"{\0}\0"s, "application/json; charset=utf-16le", "{}"},
      {"caf\xC3\xA9", "application/json; charset=no-such-charset", "caf\xC3\xA9"},  // unknown: UTF-8
      {"a\xFF", "text/plain; charset=us-ascii", "a\xC3\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body_text(c.body, c.type), c.text) << c.type;
}

TEST(DecodeBodyText, OtherCharsetsGoThroughTheSystemConverter) {
  EXPECT_EQ(decode_body_text("a\xB0z", "text/plain; charset=iso-8859-5"), "a\xD0\x90z");
  // Each bad byte yields its own replacement character, and decoding goes on to the z.
  EXPECT_EQ(decode_body_text("a\xFF\xFEz", "text/plain; charset=euc-jp"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  // A lone trailing byte of UTF-16 is one replacement character.
  EXPECT_EQ(decode_body_text("a\0b"s, "text/plain; charset=utf-16le"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorel
