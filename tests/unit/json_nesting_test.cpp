#include "common/agent/json_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonNesting, LimitAndStrings) {
  EXPECT_TRUE(json_nesting_within(nested(127)));
  EXPECT_FALSE(json_nesting_within(nested(128)));
  EXPECT_FALSE(json_nesting_within(std::string(1000000, '[')));
  EXPECT_TRUE(json_nesting_within("{\"a\":[1,{\"b\":[]}],\"c\":{}}", 4));
  EXPECT_FALSE(json_nesting_within("{\"a\":[1,{\"b\":[]}],\"c\":{}}", 3));
  // Brackets in strings, escaped quotes included, do not nest.
  const std::string in_string = "[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]";
  EXPECT_TRUE(json_nesting_within(in_string, 1));
  EXPECT_FALSE(json_nesting_within("[\"\\\\\"," + nested(2) + "]", 2));
  // Closing brackets beyond the opened ones do not make room for more.
  EXPECT_FALSE(json_nesting_within("]]]]" + nested(3), 2));
}

}  // namespace
}  // namespace quorel
