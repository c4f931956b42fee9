// check_update_cmd and the update check against a real server on 127.0.0.1:
// the candidates of a console installation, the version rule, the failure
// that is remembered, time-outs and certificates.
#include "common/server/update_check.hpp"

#include <gtest/gtest.h>

#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/server/task_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::ManagementServer;
using testing::PendingCall;
using testing::ScopedEnvironment;
using testing::TempRoot;
using namespace std::chrono_literals;

// Answers each platform as the map says (404 for any other).
ManagementServer::Handler by_platform(std::map<std::string, std::pair<int, std::string>> answers) {
  // The map is moved into the handler, which therefore owns its answers and does not depend on
  // anything in the calling test.
  return [answers = std::move(answers)](const httplib::Request& req, httplib::Response& res) {
    const auto it = answers.find(req.get_param_value("platform"));
    if (it == answers.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/json");
  };
}

// The size is chosen to give a round figure: 52428800 / 1048576 = 50, shown as size_mb 50.0 in the
// command's answer.
const char* kRecord240 =
    R"({"update_available":true,"current_version":"2.3.5","latest_version":"2.4.0","platform":"linux",
        "download_url":"https://dl/p.deb","sha256":"00","size_bytes":52428800})";

class UpdateCheckTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server;
  TempRoot root;
  CommandContext context;
  // Refers into context, so the paths set in SetUp are the ones that run() passes on.
  HostPaths& paths = context.paths;

  void SetUp() override {
    paths = root.host();
    write_sender(server.base_url() + "/", "key-7");
  }
  // Replaces the whole configuration file. A test can call it between runs to point the next one
  // at another server, key or TLS setting.
  void write_sender(const std::string& url, const std::string& key, bool verify_tls = true) {
    root.write(paths.config_file, "[sender]\nserver_url = \"" + url + "\"\napi_key = \"" + key +
                                      "\"\nverify_tls = " + (verify_tls ? "true" : "false") + "\n");
  }
  // The presence of this file is what makes "linux_gui" the first candidate; without it just
  // "linux" is asked.
  void install_console() { root.write(paths.gui_program, "#!/bin/sh\n"); }

  // A missing reply is reported by EXPECT and turned into a Reply with success false, since ASSERT
  // cannot be used in a function that returns a value.
  PendingCall::Reply run() {
    PendingCall call("check_update_cmd", Json::object(), context);
    EXPECT_TRUE(call.handled());
    auto reply = call.wait();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(PendingCall::Reply{});
  }
  std::vector<std::string> platforms_asked() const {
    std::vector<std::string> asked;
    for (const auto& r : server.requests()) asked.push_back(r.param("platform"));
    return asked;
  }
};

TEST_F(UpdateCheckTest, AConsoleInstallationFallsBackFromLinuxGuiToLinux) {
  install_console();
  // "linux_gui" is not in the map and gets 404, which must not end the check: the next candidate
  // is still asked.
  server.on_get("/update/check", by_platform({{"linux", {200, kRecord240}}}));
  const auto reply = run();
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(to_compact(reply.value),
            R"({"update_available":true,"current_version":"2.3.5","latest_version":"2.4.0","size_mb":50.0})");
  EXPECT_EQ(platforms_asked(), (std::vector<std::string>{"linux_gui", "linux"}));
  for (const auto& r : server.requests()) {
    // The exact target fixes the order of the parameters, and shows that the slash at the end of
    // the configured address was not doubled.
    EXPECT_EQ(r.target, "/update/check?platform=" + r.param("platform") + "&version=2.3.5");
    EXPECT_EQ(r.header("x-edr-api-key"), "key-7");
  }
}

TEST_F(UpdateCheckTest, WithoutTheConsoleProgramOnlyLinuxIsAsked) {
  // Only "linux_gui" would get an answer. If the command asked for it by mistake, the run would
  // succeed and the test would notice.
  server.on_get("/update/check", by_platform({{"linux_gui", {200, kRecord240}}}));
  const auto reply = run();
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.value, "Update check returned 404 Not Found");
  EXPECT_EQ(platforms_asked(), (std::vector<std::string>{"linux"}));
}

TEST_F(UpdateCheckTest, TheVersionRuleOnlyRaisesTheFlag) {
  struct Case {
    const char* body;
    bool available;
  };
  // Against 2.3.5, a newer 2.4.0 turns the server's false into true, but an older 2.3.0 does not
  // turn its true into false. An equal version or one that cannot be read leaves the flag alone.
  // The last body gives the fields by position, with "v3" as the latest version, which counts as
  // newer.
  const Case cases[] = {
      {R"({"update_available":false,"latest_version":"2.4.0"})", true},
      {R"({"update_available":true,"latest_version":"2.3.0"})", true},
      {R"({"update_available":false,"latest_version":"2.3.5"})", false},
      {R"({"update_available":false,"latest_version":"banana"})", false},
      {R"([false,null,"v3"])", true},
  };
  for (const auto& c : cases) {
    ManagementServer s;
    s.on_get("/update/check", ManagementServer::reply(200, c.body));
    auto info = update_check(s.base_url(), "k", "2.3.5", true, {"linux"});
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->update_available, c.available) << c.body;
  }
}

TEST_F(UpdateCheckTest, AnAnswerWithoutLatestVersionIsDroppedAndClearsTheFailure) {
  const std::string no_version = R"({"update_available":true,"size_bytes":5})";
  struct Case {
    std::map<std::string, std::pair<int, std::string>> answers;
    bool success;
    // Compared as compact JSON, so a failure text carries its own quotes while a successful answer
    // is an object.
    std::string value;
  };
  const std::string default_answer =
      R"({"update_available":false,"current_version":"2.3.5","latest_version":"2.3.5","size_mb":null})";
  // In these cases the outcome of the last candidate decides: an answer without a version wipes
  // out an earlier failure, and a later failure replaces what came before.
  const Case cases[] = {
      // Only answers without a version: the default record.
      {{{"linux_gui", {200, no_version}}, {"linux", {200, no_version}}}, true, default_answer},
      // The first fails, the second answers without a version: no failure.
      {{{"linux_gui", {500, ""}}, {"linux", {200, no_version}}}, true, default_answer},
      // The first answers without a version, the second fails: its failure.
      {{{"linux_gui", {200, no_version}}, {"linux", {503, ""}}},
       false,
       "\"Update check returned 503 Service Unavailable\""},
      // Both fail: the second's failure.
      {{{"linux_gui", {500, ""}}, {"linux", {200, "<html></html>"}}},
       false,
       "\"Failed to parse update response\""},
  };
  // Needed for two candidates; with "linux" alone the count of 2 requests below could not be
  // reached.
  install_console();
  for (const auto& c : cases) {
    ManagementServer s;
    s.on_get("/update/check", by_platform(c.answers));
    write_sender(s.base_url(), "k");
    const auto reply = run();
    EXPECT_EQ(reply.success, c.success);
    EXPECT_EQ(to_compact(reply.value), c.value);
    EXPECT_EQ(s.request_count(), 2u);
  }
}

TEST_F(UpdateCheckTest, AnAnswerWithAVersionEndsTheCheckAndTheDefaultNamesTheFirstCandidate) {
  server.on_get("/update/check", ManagementServer::reply(200, kRecord240));
  // Calls the check directly, because the record has fields, such as download_url and platform,
  // that the command's answer leaves out.
  auto info = update_check(server.base_url(), "k", "2.3.5", true, {"linux_gui", "linux"});
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->download_url, "https://dl/p.deb");
  EXPECT_EQ(server.request_count(), 1u);

  ManagementServer empty;
  empty.on_get("/update/check", ManagementServer::reply(200, R"({"update_available":false})"));
  auto none = update_check(empty.base_url(), "k", "9.9.9", true, {"linux_gui", "linux"});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->update_available);
  EXPECT_EQ(none->current_version, "9.9.9");
  // The default record names the first candidate although "linux" was asked after it.
  EXPECT_EQ(none->platform, "linux_gui");
  // The record leaves latest_version unset, whereas the command's default answer in the previous
  // test shows the current version there: the command fills it in.
  EXPECT_FALSE(none->latest_version || none->download_url || none->sha256 || none->size_bytes);
}

TEST_F(UpdateCheckTest, FailureTexts) {
  // The server is ready with a good answer, so the request count of 0 further down means that
  // nothing was sent, not that an answer was rejected.
  server.on_get("/update/check", ManagementServer::reply(200, kRecord240));
  struct Case {
    std::string url;
    std::string key;
    std::string text;
  };
  // An empty address, one without a scheme and a port that refuses connections all end in the same
  // text, so the message does not tell them apart.
  const Case cases[] = {
      {"", "k", "Failed to check for updates"},
      {"127.0.0.1:1", "k", "Failed to check for updates"},
      {"http://127.0.0.1:1", "k", "Failed to check for updates"},
  };
  for (const auto& c : cases) {
    write_sender(c.url, c.key);
    const auto reply = run();
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.value, c.text) << c.url;
  }
  // A key that cannot go into a header sends nothing.
  auto bad_key = update_check(server.base_url(), "line\nfeed", "2.3.5", true, {"linux"});
  ASSERT_FALSE(bad_key.ok());
  EXPECT_EQ(bad_key.error(), "Failed to check for updates");
  EXPECT_EQ(server.request_count(), 0u);

  fs::remove(paths.config_file);
  const auto missing = run();
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.value, "Config error: Cannot read config: No such file or directory (os error 2)");
}

TEST_F(UpdateCheckTest, StatusAndBodyFailures) {
  struct Case {
    ManagementServer::Handler handler;
    std::string text;
  };
  // The 503 comes with a valid record, which shows that the status is looked at before the body.
  // update_available is required, while a missing latest_version is accepted by the tests above.
  // One extra character after a complete record is enough to make it unreadable.
  const Case cases[] = {
      {ManagementServer::reply(503, kRecord240), "Update check returned 503 Service Unavailable"},
      {ManagementServer::reply(200, "<html>login</html>", "text/html"), "Failed to parse update response"},
      {ManagementServer::reply(200, R"({"latest_version":"2.4.0"})"), "Failed to parse update response"},
      {ManagementServer::reply(200, std::string(kRecord240) + "x"), "Failed to parse update response"},
      {ManagementServer::cut_body(100, R"({"update_available":true)"), "Failed to parse update response"},
  };
  for (const auto& c : cases) {
    ManagementServer s;
    s.on_get("/update/check", c.handler);
    auto info = update_check(s.base_url(), "k", "2.3.5", true, {"linux"});
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), c.text);
  }
}

TEST_F(UpdateCheckTest, TheTimeOutCoversHeadAndBody) {
  ManagementServer silent;
  silent.on_get("/update/check", silent.never_answer());
  server.on_get("/update/check", server.endless_body());
  // No response head arrives within 300 ms, so this counts as a failed request. In the second call
  // the head does arrive and the limit runs out while the body is read, which gives the parse text
  // instead.
  auto head = update_check(silent.base_url(), "k", "2.3.5", true, {"linux"}, 300ms);
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), "Failed to check for updates");
  auto body = update_check(server.base_url(), "k", "2.3.5", true, {"linux"}, 300ms);
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error(), "Failed to parse update response");
}

TEST_F(UpdateCheckTest, CertificatesAreVerifiedUnlessVerifyTlsIsFalse) {
  ManagementServer tls(ManagementServer::Scheme::https);
  tls.on_get("/update/check", ManagementServer::reply(200, kRecord240));
  write_sender(tls.base_url(), "k", true);
  const auto refused = run();
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.value, "Failed to check for updates");
  // The connection is refused during the TLS handshake, before any request, and with it the API
  // key, is sent.
  EXPECT_EQ(tls.request_count(), 0u);

  // Same server and certificate, with only verify_tls changed, so the count going from 0 to 1 is
  // due to that setting alone.
  write_sender(tls.base_url(), "k", false);
  const auto accepted = run();
  EXPECT_TRUE(accepted.success) << accepted.value;
  EXPECT_EQ(tls.request_count(), 1u);
}

}  // namespace
}  // namespace quorel
