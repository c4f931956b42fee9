// envoyer_support through the command table: the page's call becomes a task
// that posts the message with this host's name and platform and answers
// with the server's message; an undecodable call sends nothing.
#include <gtest/gtest.h>

#include "common/host/machine_identity.hpp"
#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/server/task_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::ManagementServer;
using testing::PendingCall;
using testing::ScopedEnvironment;
using testing::TempRoot;

// Runs the command as the page would, against a configuration file and a server of its own. SetUp
// points the file at the server, and call() turns one set of arguments into one reply.
class SupportCommandTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server;
  TempRoot root;
  CommandContext context;

  void SetUp() override {
    context.paths = root.host();
    // The path comes from context.paths, so that has to be filled first. The command finds the
    // server only through this file.
    root.write(context.paths.config_file,
               "[sender]\nserver_url = \"" + server.base_url() + "/\"\napi_key = \"k\"\n");
    server.on_post("/support/feedback", ManagementServer::reply(200, R"({"message":"Merci, ticket 9"})"));
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If no reply
  // comes, the failure is recorded and a default reply lets the test go on.
  PendingCall::Reply call(const Json& args) {
    PendingCall pending("envoyer_support", args, context);
    EXPECT_TRUE(pending.handled());
    auto reply = pending.wait();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(PendingCall::Reply{});
  }
};

TEST_F(SupportCommandTest, PagesCallIsPostedWithThisHostsNameAndPlatform) {
  const auto reply = call(Json{{"commentaire", "Le tableau de bord reste vide"}, {"diagnostic", nullptr}});
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(reply.value, "Merci, ticket 9");
  ASSERT_EQ(server.request_count(), 1u);
  const Json body = Json::parse(server.requests()[0].body);
  // The call left out "contact" and gave a null "diagnostic"; both are posted as null, and missing
  // captures become an empty list.
  EXPECT_EQ(body, (Json{{"commentaire", "Le tableau de bord reste vide"},
                        {"diagnostic", nullptr},
                        {"contact", nullptr},
                        {"hostname", identity_hostname()},
                        {"agent_version", "2.3.5"},
                        {"platform", "linux"},
                        {"captures", Json::array()}}));

  // With the console installed, the platform says so; captures given as
  // lists of three texts go out as objects.
  root.write(context.paths.gui_program, "");
  // An empty file at gui_program is enough to change the platform, and it is looked up for this
  // call, not remembered from the first.
  const auto second =
      call(Json{{"commentaire", "Encore vide"},
                {"contact", "ops@example.org"},
                {"captures", Json::array({Json::array({"a.webp", "image/webp", "UklGRg=="})})}});
  ASSERT_TRUE(second.success) << second.value;
  const Json body2 = Json::parse(server.requests()[1].body);
  EXPECT_EQ(body2["platform"], "linux_gui");
  EXPECT_EQ(body2["contact"], "ops@example.org");
  EXPECT_EQ(body2["captures"],
            Json::array({Json{{"nom", "a.webp"}, {"type_mime", "image/webp"}, {"donnees_b64", "UklGRg=="}}}));
}

TEST_F(SupportCommandTest, UndecodableCallsAreRefusedBeforeAnythingIsSent) {
  // In turn: a required key is absent, a value has the wrong type, and a capture given as an
  // object lacks a field.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"diagnostic", "d"}}, "command envoyer_support missing required key commentaire"},
      {Json{{"commentaire", "Assez long"}, {"contact", 5}},
       "invalid args `contact` for command `envoyer_support`"},
      {Json{{"commentaire", "Assez long"},
            {"captures", Json::array({Json{{"nom", "n"}, {"type_mime", "image/png"}}})}},
       "missing field `donnees_b64`"},
  };
  for (const auto& [args, expected] : cases) {
    const auto reply = call(args);
    EXPECT_FALSE(reply.success);
    // A search within the reply, because the expected text may be only part of it.
    EXPECT_NE(reply.value.get<std::string>().find(expected), std::string::npos) << reply.value;
  }
  // Server and configuration both work here, so the count of zero comes from the refusals alone.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace quorel
