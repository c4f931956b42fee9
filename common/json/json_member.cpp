/*
 * Finds where a member's value starts in an object's text by walking all its members, so the text
 * is checked to its end even after a match. Names are compared after their escapes are decoded. An
 * absent key is a success without an offset.
 */
#include "common/json/json_record.hpp"

namespace quorel::json {

Result<std::optional<std::size_t>> find_member(std::string_view object_text, std::string_view key) {
  Parser p(object_text);
  std::optional<std::size_t> found;
  const int c = p.peek_value();
  bool ok = false;
  if (c < 0) {
    p.fail_at_next("EOF while parsing a value");
  } else if (c != '{') {
    p.fail_invalid_type("a map");
  } else if (p.enter()) {
    bool first = true;
    bool has = false;
    std::string name;
    while ((ok = p.next_key(first, has, name)) && has) {
      if (!(ok = p.colon())) break;
      // Skips white space, so that the offset is that of the value's first byte.
      p.peek_value();
      // A repeated key overwrites the offset, so the last one counts: "a" in `{"a":1, "a": 2}`
      // gives 13.
      if (name == key) found = p.index();
      if (!(ok = p.skip_value())) break;
    }
    p.leave();
    ok = p.end_object(ok) && p.finish();
  }
  if (!ok) return fail(p.error().reason);
  return found;
}

}  // namespace quorel::json
