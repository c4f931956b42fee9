// The page files as the web view receives them through the page scheme.
#include <gtest/gtest.h>

#include "tests/page/support/page_harness.hpp"

namespace quorel::testing {
namespace {

TEST(PageFiles, ServedWithTheirTypesAndTheAllowedOrigin) {
  PageHarness page;
  struct Case {
    const char* path;
    const char* type;
    const char* starts;  // the first bytes of the body
  } cases[] = {
      {"/", "text/html", "<!DOCTYPE html>"},
      {"/app", "text/html", "<!DOCTYPE html>"},
      {"/APP.JS", "text/html", "<!DOCTYPE html>"},
      {"/app.js", "text/javascript", "//"},
      {"/style.css", "text/css", ""},
      {"/logo.webp", "image/webp", "RIFF"},
  };
  for (const auto& c : cases) {
    auto answer = page.evaluate_json(
        "fetch('quorel://localhost" + std::string(c.path) +
        "').then(async (r) => ({status: r.status, type: r.headers.get('Content-Type'),"
        " origin: r.headers.get('Access-Control-Allow-Origin'), body: (await r.text()).slice(0, 15)}))");
    ASSERT_TRUE(answer.is_object()) << c.path;
    EXPECT_EQ(answer["status"], 200) << c.path;
    EXPECT_EQ(answer["type"], c.type) << c.path;
    EXPECT_EQ(answer["origin"], "quorel://localhost") << c.path;
    EXPECT_TRUE(answer["body"].get<std::string>().starts_with(c.starts)) << c.path << ": " << answer["body"];
  }
  // The page really ran its own two scripts, in order, from these files.
  EXPECT_EQ(
      page.evaluate("typeof window.setLang === 'function' && typeof invokeCommand === 'function'").value(),
      "true");
}

}  // namespace
}  // namespace quorel::testing
