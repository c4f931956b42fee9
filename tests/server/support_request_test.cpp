// The support message against a real management server on 127.0.0.1: what
// is posted, how the server's answers become the page's answer, and that
// nothing is sent (nor the machine asked about) before the checks pass.
#include "common/server/support_request.hpp"

#include <gtest/gtest.h>

#include "common/core/json.hpp"
#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::ManagementServer;
using testing::ScopedEnvironment;
using testing::TempRoot;
using namespace std::chrono_literals;

// Each test writes a configuration, calls send() and looks at the answer, the recorded requests
// and the number of times the sender was asked for. The sender is a fixed one, so the posted body
// does not depend on the machine.
class SupportRequestTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server;
  TempRoot root;
  HostPaths paths = root.host();
  int senders_learnt = 0;

  void SetUp() override { configure(server.base_url() + "//", "key-\t7", true); }

  // Replaces the whole file, and the next send() reads it afresh, so a test can change server or
  // key between two calls. The values go between quotes unescaped, so they must not contain a
  // quote or a backslash.
  void configure(const std::string& url, const std::string& key, bool verify_tls) {
    root.write(paths.config_file, "[sender]\nserver_url = \"" + url + "\"\napi_key = \"" + key +
                                      "\"\nverify_tls = " + (verify_tls ? "true" : "false") + "\n");
  }

  // A message that passes all the checks; tests copy it and spoil one field. It is static because
  // send() uses it as a default argument, where no object is available.
  static SupportMessage message() {
    return SupportMessage{"Plus aucune alerte depuis hier",
                          "rapport",
                          std::nullopt,
                          {Capture{"ecran.png", "image/png", "iVBORw0K"}}};
  }

  Result<std::string> send(const SupportMessage& m = message(), std::chrono::milliseconds timeout = 10s) {
    return send_support_request(
        paths, m,
        [this] {
          // Counts how often the request asks for the host's name and platform, which should
          // happen only once the checks have passed.
          ++senders_learnt;
          return SupportSender{"poste-7", "linux"};
        },
        timeout);
  }
};

TEST_F(SupportRequestTest, PostsTheBodyWithTheKeyAndAnswersTheServersMessage) {
  server.on_post("/support/feedback", ManagementServer::reply(200, R"({"message":"Ticket 42 ouvert"})"));
  auto answer = send();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Ticket 42 ouvert");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/support/feedback");  // the trailing slashes of server_url are gone
  // A tab is permitted inside a header value and arrives unchanged, unlike the control characters
  // refused further down.
  EXPECT_EQ(r.header("x-edr-api-key"), "key-\t7");
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.header("accept"), "*/*");
  EXPECT_FALSE(r.has_header("user-agent"));
  // Compared as text, not as parsed JSON, so the order of the members and the explicit null for
  // the contact are fixed too.
  EXPECT_EQ(r.body,
            R"({"commentaire":"Plus aucune alerte depuis hier","diagnostic":"rapport","contact":null,)"
            R"("hostname":"poste-7","agent_version":"2.3.5","platform":"linux",)"
            R"("captures":[{"nom":"ecran.png","type_mime":"image/png","donnees_b64":"iVBORw0K"}]})");
  EXPECT_EQ(senders_learnt, 1);
}

TEST_F(SupportRequestTest, ServerAnswersBecomeThePagesAnswer) {
  struct Case {
    ManagementServer::Handler handler;
    bool success;
    std::string text;
  };
  const std::string thanks = "Merci \u2014 votre retour a ete transmis.";
  // An empty "message" is still a message and is returned as it is; the standard thanks are used
  // only when the body yields none. On failure the server's "detail" is shown with the status, and
  // a body that is not JSON gives a general text with the status.
  const Case cases[] = {
      {ManagementServer::reply(200, "OK", "text/plain"), true, thanks},
      {ManagementServer::reply(201, R"({"message":""})"), true, ""},
      {ManagementServer::reply(500, R"({"detail":"quota depasse"})"), false, "quota depasse (HTTP 500)"},
      {ManagementServer::reply(502, "<html>Bad Gateway</html>", "text/html"), false,
       "erreur inattendue (HTTP 502)"},
      // A body cut short counts as one without members, whatever it began with.
      {ManagementServer::cut_body(100, R"({"message":"partiel"})"), true, thanks},
      // A redirect that cannot be followed is the final answer.
      {ManagementServer::reply(300, R"({"detail":"choisir"})"), false, "choisir (HTTP 300)"},
  };
  for (const auto& c : cases) {
    ManagementServer one;
    one.on_post("/support/feedback", c.handler);
    configure(one.base_url(), "k", true);
    auto answer = send();
    // Success has to match first, since the next line reads the value or the error depending on
    // it.
    ASSERT_EQ(answer.ok(), c.success) << c.text;
    EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.text);
  }
}

TEST_F(SupportRequestTest, FailedChecksSendNothingAndLearnNothing) {
  server.on_post("/support/feedback", ManagementServer::reply(200, "{}"));
  auto short_comment = message();
  // Four characters long, but only two once the blanks around it are removed, which is too short.
  short_comment.commentaire = " ok ";
  auto too_many = message();
  too_many.captures.assign(4, too_many.captures[0]);
  auto wrong_type = message();
  wrong_type.captures[0].type_mime = "image/svg+xml";

  EXPECT_EQ(send(short_comment).error(), "Merci de decrire brievement le probleme.");
  EXPECT_EQ(send(too_many).error(), "3 copies d'ecran au maximum.");
  EXPECT_EQ(send(wrong_type).error(), "Format non accepte pour \u00ab ecran.png \u00bb : joignez une image.");
  // The handler above would have accepted any of the messages, so zero requests shows that the
  // checks stopped them.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(senders_learnt, 0);
}

TEST_F(SupportRequestTest, UnreadableConfigurationComesFirst) {
  std::filesystem::remove(paths.config_file);
  // The comment is invalid as well, so the error text reveals which of the two problems is looked
  // at first.
  auto short_comment = message();
  short_comment.commentaire = "";
  const auto answer = send(short_comment);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().rfind("Config error: Cannot read config: ", 0), 0u) << answer.error();
  EXPECT_EQ(senders_learnt, 0);
}

TEST_F(SupportRequestTest, RequestsThatCannotBeSentAnswerEnvoiImpossible) {
  std::string gone_url;
  {
    // The server ends with this block, which leaves an address where nothing listens any more.
    ManagementServer gone;
    gone_url = gone.base_url();
  }
  server.on_post("/support/feedback", ManagementServer::reply(200, "{}"));
  const std::pair<std::string, std::string> settings[] = {
      {gone_url, "k"},               // connection refused
      {"", "k"},                     // no server address: a bare path
      {server.base_url(), "k\x1b"},  // a key that cannot be a header value
      {server.base_url(), "k\x7f"},
  };
  for (const auto& [url, key] : settings) {
    configure(url, key, true);
    const auto answer = send();
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_EQ(answer.error(), "envoi impossible") << url;
  }
  // The two bad keys were used with a live server, so they were refused before a request went out.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SupportRequestTest, TimeOutBeforeTheStatusIsEnvoiImpossibleAndDuringTheBodyIsNot) {
  server.on_post("/support/feedback", server.never_answer());
  // No status ever arrives, so the short time-out is a failure to send.
  const auto silent = send(message(), 300ms);
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error(), "envoi impossible");

  ManagementServer endless;
  endless.on_post("/support/feedback", endless.endless_body());
  configure(endless.base_url(), "k", true);
  const auto answer = send(message(), 300ms);
  // Here the status did arrive before the time ran out. The unfinished body is treated like one
  // without members, so the answer is a success with the standard thanks.
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Merci \u2014 votre retour a ete transmis.");
  server.release();
  endless.release();
}

TEST_F(SupportRequestTest, VerifyTlsDecidesWhetherASelfSignedServerIsReached) {
  ManagementServer tls(ManagementServer::Scheme::https);
  tls.on_post("/support/feedback", ManagementServer::reply(200, R"({"message":"recu"})"));
  configure(tls.base_url(), "k", true);
  const auto refused = send();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "envoi impossible");
  // The certificate is refused during the handshake, so neither the message nor the key has
  // reached the server.
  EXPECT_EQ(tls.request_count(), 0u);

  // Same server and key with only verify_tls changed, so the setting alone explains the different
  // result.
  configure(tls.base_url(), "k", false);
  const auto reached = send();
  ASSERT_TRUE(reached.ok()) << reached.error();
  EXPECT_EQ(*reached, "recu");
}

}  // namespace
}  // namespace quorel
