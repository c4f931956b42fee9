/*
 * Follows a support message from its checks through its size estimate and JSON body to the reading
 * of the server's answer. The check cases build a message, pass it to check_support_message
 * through refusal, and compare the text of the first failure, so the order of the checks is part
 * of what they fix. The body cases compare whole texts, which pins member order and escaping. The
 * answer cases pair an HTTP status and an optional body with the text to show.
 */
#include "common/server/support_message.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

using namespace std::string_literals;

// The content is filler, as the size estimate depends on the length alone. The default of 8
// characters stands for 6 bytes.
Capture png(std::string nom, size_t b64_chars = 8) {
  return Capture{std::move(nom), "image/png", std::string(b64_chars, 'A')};
}

// The comment is long enough to pass, so the screenshots alone decide the result.
SupportMessage with_captures(std::vector<Capture> captures) {
  return SupportMessage{"Le service ne demarre plus", std::nullopt, std::nullopt, std::move(captures)};
}

// The text of the first failing check, or "" when all pass.
std::string refusal(const SupportMessage& message) {
  auto checked = check_support_message(message);
  return checked ? "" : checked.error();
}

// The length is counted in bytes after trimming, not in characters: three accented letters make 6
// bytes and pass. Two blanks on each side of ab do not help, since only 2 bytes remain, whereas a
// and b with three blanks between them make exactly 5.
TEST(CheckSupportMessage, CommentMustHoldFiveBytesOnceTrimmed) {
  const std::pair<std::string, bool> cases[] = {
      {"  ab  ", false},
      {"abcd", false},
      {"\u3000\u00a0abcd\t\n\u2028", false},  // Unicode white space is trimmed too
      {"", false},
      {"abcde", true},
      {"\u00e9\u00e8\u00e0", true},  // three accented letters: 6 bytes
      {"  a   b  ", true},           // inner blanks count
  };
  for (const auto& [comment, accepted] : cases) {
    SupportMessage m{comment, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(refusal(m), accepted ? "" : "Merci de decrire brievement le probleme.") << comment;
  }
}

TEST(CheckSupportMessage, AtMostThreeScreenshots) {
  EXPECT_EQ(refusal(with_captures({png("a"), png("b"), png("c")})), "");
  EXPECT_EQ(refusal(with_captures({png("a"), png("b"), png("c"), png("d")})), "3 copies d'ecran au maximum.");
  // The comment is checked first.
  auto short_comment = with_captures({png("a"), png("b"), png("c"), png("d")});
  // Now both the comment and the number of screenshots are wrong, and only the comment's message
  // may come back.
  short_comment.commentaire = "ok";
  EXPECT_EQ(refusal(short_comment), "Merci de decrire brievement le probleme.");
}

TEST(CheckSupportMessage, OnlyTheThreeImageTypesExactlyAsWritten) {
  for (const char* type : {"image/jpeg", "image/webp", "image/png"}) {
    EXPECT_EQ(refusal(with_captures({Capture{"x", type, "AAAA"}})), "") << type;
  }
  // The type is compared as a whole string, so other letter case, a parameter or a leading space
  // is refused. A valid screenshot stands first to show that the message names the offending one.
  for (const char* type : {"image/JPEG", "image/png; charset=binary", " image/png", "image/gif", ""}) {
    EXPECT_EQ(refusal(with_captures({png("ok.png"), Capture{"\u00e9cran 2", type, "AAAA"}})),
              "Format non accepte pour \u00ab \u00e9cran 2 \u00bb : joignez une image.")
        << type;
  }
}

TEST(CheckSupportMessage, TypeIsRefusedBeforeTheSizeIsWeighed) {
  // The first screenshot alone is estimated at 9000000 / 4 * 3 = 6750000 bytes, above the limit of
  // 6291456. The type error of the second one must still be reported instead.
  auto m = with_captures({png("big", 9000000), Capture{"second", "image/bmp", "AAAA"}});
  EXPECT_EQ(refusal(m), "Format non accepte pour \u00ab second \u00bb : joignez une image.");
}

// Each whole group of 4 base64 characters counts as 3 bytes: 8388608 / 4 * 3 = 6291456, which is 6
// * 1024 * 1024 and still accepted. The limit applies to the sum over all screenshots.
TEST(CheckSupportMessage, EstimatedSizeUpToSixMebibytes) {
  struct Case {
    std::vector<size_t> lengths;
    uint64_t estimate;
    std::string refusal;
  };
  // The message gives whole mebibytes, so an excess of 3 bytes still reads as 6 of 6.
  const std::string too_large = "Copies d'ecran trop volumineuses (6 Mo pour 6 Mo permis).";
  const Case cases[] = {
      {{8388608}, 6291456, ""},           // exactly the limit
      {{8388611}, 6291456, ""},           // a partial group of 4 adds nothing
      {{8388612}, 6291459, too_large},    // 3 bytes more
      {{4194304, 4194304}, 6291456, ""},  // the screenshots count together
      {{4194304, 4194304, 4}, 6291459, too_large},
      {{12582912}, 9437184, "Copies d'ecran trop volumineuses (9 Mo pour 6 Mo permis)."},
      {{3}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<Capture> captures;
    for (size_t n : c.lengths) captures.push_back(png("c", n));
    EXPECT_EQ(estimated_capture_bytes(captures), c.estimate);
    EXPECT_EQ(refusal(with_captures(captures)), c.refusal) << c.estimate;
  }
}

// The checks trim the comment only to measure it; the body carries its outer blanks and its line
// feed. The test passes no version, so support_request_body supplies agent_version itself.
TEST(SupportRequestBody, MembersInOrderWithTheCommentUntrimmed) {
  SupportMessage m{"  Plus de logs \u00e9crits  \n",
                   "diag\nligne 2",
                   "admin@example.org",
                   {Capture{"a.png", "image/png", "iVBO"}, Capture{"b.webp", "image/webp", "UklG"}}};
  EXPECT_EQ(
      support_request_body(m, SupportSender{"poste-7", "linux_gui"}),
      "{\"commentaire\":\"  Plus de logs \u00e9crits  \\n\",\"diagnostic\":\"diag\\nligne 2\","
      R"("contact":"admin@example.org","hostname":"poste-7","agent_version":"2.3.5",)"
      R"("platform":"linux_gui","captures":[{"nom":"a.png","type_mime":"image/png","donnees_b64":"iVBO"},)"
      R"({"nom":"b.webp","type_mime":"image/webp","donnees_b64":"UklG"}]})"s);
}

// An absent diagnostic or contact becomes null, while a present but empty one stays an empty
// string, so the receiver can tell them apart. The captures member is written even when there are
// none.
TEST(SupportRequestBody, AbsentPartsAreNullAndNoScreenshotsAnEmptyList) {
  SupportMessage none{"abcdef", std::nullopt, std::nullopt, {}};
  EXPECT_EQ(support_request_body(none, SupportSender{"h", "linux"}),
            R"({"commentaire":"abcdef","diagnostic":null,"contact":null,"hostname":"h",)"
            R"("agent_version":"2.3.5","platform":"linux","captures":[]})");
  SupportMessage empty{"abcdef", "", "", {}};
  EXPECT_EQ(support_request_body(empty, SupportSender{"h", "linux"}),
            R"({"commentaire":"abcdef","diagnostic":"","contact":"","hostname":"h",)"
            R"("agent_version":"2.3.5","platform":"linux","captures":[]})");
}

// Statuses 200 to 299 succeed and show the string member message; other statuses fail and show
// detail followed by the status. A body that is unreadable, not JSON, not an object or without a
// string there falls back to a fixed text, but an empty string is a valid value and is kept.
TEST(SupportAnswer, MessageAfterSuccessDetailAfterFailure) {
  struct Case {
    int status;
    std::optional<std::string> body;
    bool success;
    std::string text;
  };
  const std::string thanks = "Merci \u2014 votre retour a ete transmis.";
  const Case cases[] = {
      {200, R"({"message":"Ticket 42 ouvert"})", true, "Ticket 42 ouvert"},
      {299, R"({"message":"ok","detail":"x"})", true, "ok"},
      {201, R"({"message":""})", true, ""},
      {200, R"({"message":7})", true, thanks},
      {200, R"(["message"])", true, thanks},
      {200, "merci", true, thanks},
      {200, R"({"message":"a"} trailing)", true, thanks},
      {200, "", true, thanks},
      {200, std::nullopt, true, thanks},                 // body could not be read
      {200, "{\"message\":\"caf\xE9\"}", true, thanks},  // not UTF-8: not JSON
      {500, R"({"detail":"quota depasse"})", false, "quota depasse (HTTP 500)"},
      {400, R"({"detail":""})", false, " (HTTP 400)"},
      {502, "<html><body>Bad Gateway</body></html>", false, "erreur inattendue (HTTP 502)"},
      {404, R"({"message":"introuvable"})", false, "erreur inattendue (HTTP 404)"},
      {300, std::nullopt, false, "erreur inattendue (HTTP 300)"},
  };
  for (const auto& c : cases) {
    auto answer = support_answer(c.status, c.body);
    // Must stop the test on a mismatch, because the next line picks the value or the error of the
    // answer according to c.success.
    ASSERT_EQ(answer.ok(), c.success) << c.status << " " << c.body.value_or("<unread>");
    EXPECT_EQ(c.success ? *answer : answer.error(), c.text) << c.body.value_or("<unread>");
  }
}

}  // namespace
}  // namespace quorel
