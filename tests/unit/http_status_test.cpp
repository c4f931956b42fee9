/*
 * Runs status_with_reason over a table of codes from 100 to 599 and compares the whole text,
 * including codes without a standard phrase (299, 306 and 599), which keep their number and get a
 * fixed placeholder after it.
 */
#include "common/server/http_status.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(StatusWithReason, CodeBlankAndStandardPhrase) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {299, "299 <unknown status code>"},
      {300, "300 Multiple Choices"},
      {301, "301 Moved Permanently"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {599, "599 <unknown status code>"},
      {100, "100 Continue"},
      {306, "306 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_with_reason(code), text) << code;
}

}  // namespace
}  // namespace quorel
