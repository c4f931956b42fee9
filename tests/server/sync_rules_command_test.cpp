// sync_rules_cmd end to end: the command table starts it as a task, it
// downloads from a real server on 127.0.0.1 into a private staging directory,
// installs into the rule directories of a temporary root (through a stand-in
// pkexec when a directory refuses direct writes) and records its outcome.
#include <gtest/gtest.h>

#include <set>

#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/server/task_call.hpp"
#include "tests/support/temp_root.hpp"
#include "tests/support/unwritable.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::ManagementServer;
using testing::PendingCall;
using testing::RuleCatalog;
using testing::ScopedEnvironment;
using testing::TempRoot;
using testing::Unwritable;
using namespace std::chrono_literals;

// The error_code overload yields an end iterator when the directory cannot be opened, so a missing
// directory gives the same empty set as an empty one. Subdirectories are listed too, by name and
// without descending into them.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

class SyncRulesCommandTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server;
  TempRoot root;
  CommandContext context;
  // A reference into context: assigning to it in SetUp changes what run() hands to the command.
  // Members are initialised in declaration order, so context has to stay above it, as root has to
  // stay above pkexec_log.
  HostPaths& paths = context.paths;
  fs::path pkexec_log = root.path() / "pkexec.log";
  fs::path status_file;

  void SetUp() override {
    paths = root.host();
    // A fixed clock makes the recorded timestamp predictable: 2026-12-31 plus 1 h, 2 min, 3 s and
    // 250 ms is expected as "2026-12-31T01:02:03.250+00:00".
    context.now = [] {
      using namespace std::chrono;
      return system_clock::time_point(sys_days(year{2026} / 12 / 31) + hours(1) + minutes(2) + seconds(3) +
                                      milliseconds(250));
    };
    // The staging directory is created inside tmp_dir, and the command does not make tmp_dir
    // itself: the test that removes it gets an error for both engines.
    fs::create_directories(paths.tmp_dir);
    fs::create_directories(paths.default_data_dir);
    status_file = paths.default_data_dir / "sender_status.json";
    // The address ends in two extra slashes on purpose. The first test then checks that request
    // paths still start with a single "/rules/".
    root.write(paths.config_file, "[sender]\nserver_url = \"" + server.base_url() +
                                      "//\"\napi_key = \"key-9\"\nverify_tls = true\n");
    // Any privileged call is logged; by default it is refused.
    root.stand_in("pkexec", "printf '%s\\n' \"$*\" >> '" + pkexec_log.string() + "'\nexit 126\n");
  }

  // gtest's ASSERT macros need a function returning void, so this one uses EXPECT. If no reply
  // comes, the empty Reply has success false, and a caller's ASSERT_TRUE(reply.success) stops that
  // test.
  PendingCall::Reply run() {
    PendingCall call("sync_rules_cmd", Json::object(), context);
    EXPECT_TRUE(call.handled());
    auto reply = call.wait();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(PendingCall::Reply{});
  }
  Json status() const { return Json::parse(TempRoot::read(status_file)); }
  std::vector<std::string> pkexec_calls() const {
    std::vector<std::string> lines;
    std::string all = TempRoot::read(pkexec_log);
    for (size_t pos = 0, nl; (nl = all.find('\n', pos)) != std::string::npos; pos = nl + 1) {
      lines.push_back(all.substr(pos, nl - pos));
    }
    return lines;
  }
  // Gives three Sigma rules and two YARA rules, one in each tier. The 3 and 2 expected by the
  // tests that use it come from here, so a rule added here changes their answers, messages and
  // file sets.
  void serve_small_catalog() {
    RuleCatalog catalog;
    catalog.add_numbered("sigma", "", 2, "s");
    // A file name that tries to climb out of the rule directory. The tests expect it as the plain
    // file "_etc_x" beside the other Sigma rules, and it counts as a downloaded rule.
    catalog.add("sigma", "", Json{{"filename", "../../etc/x"}, {"content", "escaped?"}});
    catalog.add_numbered("yara", "prevent", 1, "p");
    catalog.add_numbered("yara", "detect", 1, "d");
    server.serve_rules(catalog);
  }
};

TEST_F(SyncRulesCommandTest, DownloadsInstallsRemovesTheStagingAndRecords) {
  serve_small_catalog();
  // A rule that was there before the run has to survive it: installing adds to the directory and
  // does not replace it.
  root.write(paths.default_sigma_dir / "kept.yml", "from before");
  const auto reply = run();
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(to_compact(reply.value), R"({"sigma_downloaded":3,"yara_downloaded":2,"errors":[]})");

  EXPECT_EQ(files_in(paths.default_sigma_dir),
            (std::set<std::string>{"kept.yml", "s0.yml", "s1.yml", "_etc_x"}));
  // The metadata file is installed next to the YARA rules but is not a rule: three files are here
  // while yara_downloaded is 2.
  EXPECT_EQ(files_in(paths.default_yara_dir),
            (std::set<std::string>{"p0.yar", "d0.yar", "yara_metadata.json"}));
  EXPECT_EQ(TempRoot::read(paths.default_sigma_dir / "_etc_x"), "escaped?");
  // Nothing was written anywhere but the rule directories and the status.
  for (const auto& e : fs::recursive_directory_iterator(root.path())) {
    if (e.is_directory()) continue;
    const std::string file = fs::relative(e.path(), root.path()).string();
    const bool expected = file.rfind("opt/quorel/rules/", 0) == 0 || file.rfind("bin/", 0) == 0 ||
                          file == "etc/quorel/config.toml" ||
                          file == "var/lib/quorel/data/sender_status.json";
    EXPECT_TRUE(expected) << file;
  }
  // The loop above skips directories, so an empty staging directory left behind would escape it.
  // files_in lists directories too and catches that.
  EXPECT_TRUE(files_in(paths.tmp_dir).empty());
  EXPECT_TRUE(pkexec_calls().empty());
  // Every request went to the base address without its trailing slashes.
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.path.rfind("/rules/", 0), 0u) << r.target;
    EXPECT_EQ(r.header("x-edr-api-key"), "key-9");
  }

  const std::string text = TempRoot::read(status_file);
  // Comparing the raw text fixes the indentation and the order of the first keys, which the
  // comparison of parsed values below does not show.
  EXPECT_EQ(
      text.rfind("{\n  \"last_logs_send\": null,\n  \"last_threats_send\": null,\n  \"last_rules_sync\": {\n",
                 0),
      0u)
      << text;
  EXPECT_EQ(status()["last_rules_sync"], Json::parse(R"({"timestamp":"2026-12-31T01:02:03.250+00:00",
      "success":true,"sigma_count":3,"yara_count":2,"message":"Sigma: 3, YARA: 2"})"));
  for (const char* other : {"last_logs_send", "last_threats_send", "last_update_check",
                            "last_quarantine_send", "last_patches_send", "last_zero_trust_send"}) {
    // Reading a missing key with operator[] on a non-const Json gives null as well, so contains()
    // is what tells a key that is absent from one that is present and null.
    EXPECT_TRUE(status().contains(other)) << other;
    EXPECT_TRUE(status()[other].is_null()) << other;
  }
}

// Only the Sigma directory refuses writes. The YARA copy is expected to go through pkexec all the
// same, so one refusal decides the route for both engines.
TEST_F(SyncRulesCommandTest, AReadOnlyRuleDirectoryGoesThroughPkexecForBothEngines) {
  serve_small_catalog();
  fs::create_directories(paths.default_sigma_dir);
  Unwritable guard(paths.default_sigma_dir);
  // Without a working guard the direct copy would succeed, pkexec would not be called, and the
  // checks below would fail for a misleading reason.
  ASSERT_TRUE(guard.ok());
  // The stand-in logs its arguments and the staging directory's mode, then
  // copies as root would (lifting the guard's attribute on the target).
  root.stand_in("pkexec", "printf '%s\\n' \"$*\" >> '" + pkexec_log.string() +
                              "'\nstage=\"${3%/.}\"; stage=\"${stage%/*}\"\n"
                              "stat -c %a \"$stage\" >> '" +
                              pkexec_log.string() +
                              "'\n"
                              "chattr -i \"$4\" 2>/dev/null; chmod u+w \"$4\"\nexec \"$@\"\n");
  const auto reply = run();
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(to_compact(reply.value), R"({"sigma_downloaded":3,"yara_downloaded":2,"errors":[]})");

  const auto calls = pkexec_calls();
  // Two calls leave two lines each: the arguments, then the mode. The script sees cp as $1, -r as
  // $2, the source as $3 and the target as $4. It strips "/." and then "/sigma" or "/yara" from
  // $3, which leaves the staging directory for stat.
  ASSERT_EQ(calls.size(), 4u) << TempRoot::read(pkexec_log);
  const std::string stage_prefix = (paths.tmp_dir / "quorel_rules_sync").string();
  const size_t stage_end = calls[0].find("/sigma/. ");
  ASSERT_NE(stage_end, std::string::npos) << calls[0];
  // "cp -r " is 6 characters long and stage_end counts from the start of the line. For a staging
  // path of 20 characters, "/sigma/. " is found at 26, and 26 - 6 gives back the length of the
  // path.
  const std::string stage = calls[0].substr(3 + 3, stage_end - 6);  // after "cp -r "
  EXPECT_EQ(stage.rfind(stage_prefix, 0), 0u) << stage;
  // The name must have something after the prefix; a staging directory with just the fixed name
  // would fail here.
  EXPECT_GT(stage.size(), stage_prefix.size());
  EXPECT_EQ(calls[0], "cp -r " + stage + "/sigma/. " + paths.default_sigma_dir.string());
  // Mode 700 at the moment of the privileged copy: other users can neither list nor change what is
  // about to be copied as root.
  EXPECT_EQ(calls[1], "700");
  EXPECT_EQ(calls[2], "cp -r " + stage + "/yara/. " + paths.default_yara_dir.string());
  EXPECT_EQ(calls[3], "700");

  EXPECT_EQ(files_in(paths.default_sigma_dir), (std::set<std::string>{"s0.yml", "s1.yml", "_etc_x"}));
  EXPECT_EQ(files_in(paths.default_yara_dir),
            (std::set<std::string>{"p0.yar", "d0.yar", "yara_metadata.json"}));
  EXPECT_FALSE(fs::exists(stage));
}

// A failed install does not fail the command. The reply still succeeds and reports the downloaded
// counts, while the errors array and the status record's success flag carry the failure.
TEST_F(SyncRulesCommandTest, AFailedOrRefusedPrivilegedCopyIsAnErrorAndKeepsTheCounts) {
  serve_small_catalog();
  fs::create_directories(paths.default_sigma_dir);
  Unwritable guard(paths.default_sigma_dir);
  ASSERT_TRUE(guard.ok());
  const std::string refused = "Error executing command as another user: Not authorized";
  // The expected texts start with a space before pkexec's or cp's stderr output. The message in
  // the status record gives the number of errors, 2 or 1 here.
  struct Case {
    const char* what;
    std::string pkexec;  // the stand-in's body after it has logged its arguments
    std::string errors;
    std::string message;
  };
  const Case cases[] = {
      {"both copies refused", "echo '" + refused + "' >&2\nexit 126\n",
       R"([" )" + refused + R"("," )" + refused + R"("])", "2 erreurs"},
      // The Sigma copy fails as cp itself would; the YARA one succeeds.
      {"the sigma copy fails",
       "case \"$3\" in */sigma/.) echo 'cp: cannot create regular file: Permission denied' >&2; exit 1;; "
       "esac\n"
       "exec \"$@\"\n",
       R"([" cp: cannot create regular file: Permission denied"])", "1 erreurs"},
  };
  for (const auto& c : cases) {
    // The log is kept from one case to the next, so only the increase counts: the first case goes
    // from 0 to 2 lines, the second from 2 to 4.
    const size_t calls_before = pkexec_calls().size();
    root.stand_in("pkexec", "printf '%s\\n' \"$*\" >> '" + pkexec_log.string() + "'\n" + c.pkexec);
    const auto reply = run();
    ASSERT_TRUE(reply.success) << c.what;
    EXPECT_EQ(to_compact(reply.value),
              R"({"sigma_downloaded":3,"yara_downloaded":2,"errors":)" + c.errors + "}")
        << c.what;
    // Both privileged copies ran; the direct YARA copy was never tried.
    EXPECT_EQ(pkexec_calls().size(), calls_before + 2) << c.what;
    const Json record = status()["last_rules_sync"];
    EXPECT_EQ(record["success"], false) << c.what;
    EXPECT_EQ(record["message"], c.message) << c.what;
    EXPECT_EQ(record["sigma_count"], 3) << c.what;
    EXPECT_EQ(record["yara_count"], 2) << c.what;
    EXPECT_TRUE(files_in(paths.default_sigma_dir).empty()) << c.what;
    EXPECT_TRUE(files_in(paths.tmp_dir).empty()) << c.what;
  }
  // The first case refused both copies, so these files come from the second one: a failed Sigma
  // copy does not stop the YARA copy that follows.
  EXPECT_EQ(files_in(paths.default_yara_dir),
            (std::set<std::string>{"p0.yar", "d0.yar", "yara_metadata.json"}));
}

TEST_F(SyncRulesCommandTest, FailedDownloadsAreCountedAndRecorded) {
  struct Case {
    const char* what;
    // Decides whether the YARA route fails as well. The Sigma route answers 500 in both cases,
    // whatever this says.
    bool sigma_fails;
    std::string answer;
    std::string message;
  };
  const Case cases[] = {
      {"both fail", true,
       R"({"sigma_downloaded":0,"yara_downloaded":0,"errors":["Failed to fetch sigma rules","Failed to fetch yara rules"]})",
       "2 erreurs"},
      {"sigma fails, yara writes", false,
       R"({"sigma_downloaded":0,"yara_downloaded":2,"errors":["Failed to fetch sigma rules"]})", "1 erreurs"},
  };
  for (const auto& c : cases) {
    ManagementServer s;
    RuleCatalog catalog;
    catalog.add_numbered("yara", "prevent", 2, "p");
    // The failing routes are registered before serve_rules, and the cases count on them answering
    // instead of the catalog's routes.
    s.on_get("/rules/sigma/linux", ManagementServer::reply(500, "down"));
    if (c.sigma_fails) s.on_get("/rules/yara/linux", ManagementServer::reply(404, "gone"));
    s.serve_rules(catalog);
    root.write(paths.config_file, "[sender]\nserver_url = \"" + s.base_url() + "\"\n");
    // Each case starts from a status file that holds only a record of another kind. Its count of 4
    // must still be there after the sync has added its own entry, and no sync record of the
    // previous case can be mistaken for a new one.
    root.write(
        status_file,
        R"({"last_logs_send":{"timestamp":"t","success":true,"count":4,"endpoint":"/e","message":"m"}})");

    const auto reply = run();
    ASSERT_TRUE(reply.success) << c.what;
    EXPECT_EQ(to_compact(reply.value), c.answer) << c.what;
    EXPECT_EQ(status()["last_rules_sync"]["message"], c.message) << c.what;
    EXPECT_EQ(status()["last_rules_sync"]["success"], false) << c.what;
    EXPECT_EQ(status()["last_logs_send"]["count"], 4) << c.what;
    // The order of the cases matters, because they share one root. The case that installs p0.yar
    // comes last; run first, it would leave the file behind and the case where both fail would
    // find it.
    EXPECT_EQ(fs::exists(paths.default_yara_dir / "p0.yar"), !c.sigma_fails) << c.what;
    EXPECT_TRUE(files_in(paths.tmp_dir).empty()) << c.what;
  }
}

TEST_F(SyncRulesCommandTest, ADownloadThatFailsOnALaterPageInstallsNothingOfItsEarlierPages) {
  Json full_sigma_page = Json::array();
  // The tests rely on a page of 2000 rules being a full one, after which the client asks for the
  // next offset. A change of the page size in the client has to be followed here.
  for (int i = 0; i < 2000; ++i) {
    full_sigma_page.push_back({{"filename", "s" + std::to_string(i) + ".yml"}, {"content", "x"}});
  }
  const Json yara_prevent =
      Json::array({{{"filename", "p0.yar"}, {"content", "rule p0 { condition: true }"}}});
  struct Case {
    const char* what;
    bool sigma_fails;  // else YARA fails in its "detect" pass
    std::string answer;
  };
  const Case cases[] = {
      {"sigma fails on its second page", true,
       R"({"sigma_downloaded":0,"yara_downloaded":1,"errors":["Failed to fetch sigma rules"]})"},
      {"yara fails in its detect pass", false,
       R"({"sigma_downloaded":2000,"yara_downloaded":0,"errors":["Failed to fetch yara rules"]})"},
  };
  for (const auto& c : cases) {
    // Each case gets its own root, so the 2000 files or the YARA rule installed by one cannot hide
    // a mistake in the other. The copied context keeps the fixed clock and only its paths are
    // replaced.
    TempRoot r;
    CommandContext own = context;
    own.paths = r.host();
    fs::create_directories(own.paths.tmp_dir);
    ManagementServer s;
    // The handler captures by reference. The page and the case both outlive s, which is destroyed
    // at the end of each pass.
    s.on_get("/rules/sigma/linux", [&](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("offset") == "0") {
        res.set_content(Json{{"rules", full_sigma_page}}.dump(), "application/json");
      } else if (c.sigma_fails) {
        res.status = 503;
      } else {
        res.set_content(R"({"rules":[]})", "application/json");
      }
    });
    s.on_get("/rules/yara/linux", [&](const httplib::Request& req, httplib::Response& res) {
      const std::string tier = req.get_param_value("tier");
      // The prevent pass succeeds in both cases. When Sigma is to fail, the detect pass answers
      // with an empty list, so the YARA count is 1; otherwise it answers 500, and the rule already
      // fetched for prevent must be dropped, giving 0.
      if (tier == "prevent" || c.sigma_fails) {
        res.set_content(Json{{"rules", tier == "prevent" ? yara_prevent : Json::array()}}.dump(),
                        "application/json");
      } else {
        res.status = 500;
      }
    });
    r.write(own.paths.config_file, "[sender]\nserver_url = \"" + s.base_url() + "\"\n");

    PendingCall call("sync_rules_cmd", Json::object(), own);
    ASSERT_TRUE(call.handled());
    const auto reply = call.wait();
    ASSERT_TRUE(reply && reply->success) << c.what;
    EXPECT_EQ(to_compact(reply->value), c.answer) << c.what;
    // The failed engine's rule directory received none of its earlier pages.
    EXPECT_EQ(files_in(own.paths.default_sigma_dir).size(), c.sigma_fails ? 0u : 2000u) << c.what;
    const std::set<std::string> yara_installed =
        c.sigma_fails ? std::set<std::string>{"p0.yar", "yara_metadata.json"} : std::set<std::string>{};
    EXPECT_EQ(files_in(own.paths.default_yara_dir), yara_installed) << c.what;
    EXPECT_TRUE(files_in(own.paths.tmp_dir).empty()) << c.what;
  }
}

// An empty catalog is a success and not an error, and it leaves no trace on disk, not even the
// YARA metadata file.
TEST_F(SyncRulesCommandTest, NoRulesAtAllInstallsNothing) {
  server.serve_rules(RuleCatalog{});
  const auto reply = run();
  ASSERT_TRUE(reply.success);
  EXPECT_EQ(to_compact(reply.value), R"({"sigma_downloaded":0,"yara_downloaded":0,"errors":[]})");
  EXPECT_EQ(status()["last_rules_sync"]["message"], "Sigma: 0, YARA: 0");
  EXPECT_EQ(status()["last_rules_sync"]["success"], true);
  // fs::exists is needed here, as files_in would give an empty set for a directory that was
  // created but left empty.
  EXPECT_FALSE(fs::exists(paths.default_sigma_dir));
  EXPECT_FALSE(fs::exists(paths.default_yara_dir));
}

// Unlike a failed download, a configuration that cannot be read fails the whole command: no
// request is sent and no outcome is recorded.
TEST_F(SyncRulesCommandTest, UnreadableConfigurationFailsBeforeAnything) {
  fs::remove(paths.config_file);
  const auto reply = run();
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(
      reply.value,
      "Impossible de lire la config sender: Cannot read config: No such file or directory (os error 2)");
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_FALSE(fs::exists(status_file));
}

// One cause is reported twice, once for each engine, and nothing is requested from the server. The
// outcome is still written, because the status file lies outside tmp_dir.
TEST_F(SyncRulesCommandTest, StagingThatCannotBeCreatedSkipsBothDownloads) {
  serve_small_catalog();
  fs::remove_all(paths.tmp_dir);
  const auto reply = run();
  ASSERT_TRUE(reply.success);
  const std::string e = "Failed to create rules directory: No such file or directory (os error 2)";
  EXPECT_EQ(reply.value, (Json{{"sigma_downloaded", 0}, {"yara_downloaded", 0}, {"errors", {e, e}}}));
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(status()["last_rules_sync"]["message"], "2 erreurs");
}

TEST_F(SyncRulesCommandTest, UnwritableStatusFileLeavesTheAnswerAlone) {
  serve_small_catalog();
  const std::string former = R"({"last_logs_send":null})";
  root.write(status_file, former);
  // The guard has to come after the file is written, or it would block the test's own write. The
  // unchanged content at the end also shows that the file was not truncated by the attempt.
  Unwritable guard(status_file);
  const auto reply = run();
  ASSERT_TRUE(reply.success);
  EXPECT_EQ(to_compact(reply.value), R"({"sigma_downloaded":3,"yara_downloaded":2,"errors":[]})");
  EXPECT_EQ(TempRoot::read(status_file), former);
}

TEST_F(SyncRulesCommandTest, RunsAsATaskWhileTheServerHoldsItsAnswer) {
  server.on_get("/rules/.*", server.never_answer());
  // Taken before the PendingCall is built, because its constructor does the dispatching that is
  // being timed.
  const auto start = std::chrono::steady_clock::now();
  PendingCall call("sync_rules_cmd", Json::object(), context);
  // The dispatcher hands the work over at once: the caller's thread (the
  // window's) is free while the request waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_TRUE(call.handled());
  // Gives the worker time to reach the server. Without the pause, answered() could be false merely
  // because the task had hardly begun.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(call.answered());
  // Has to come before wait(), which would otherwise sit out its limit while the server holds the
  // request.
  server.release();  // the held request now answers 500
  const auto reply = call.wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->success);
  EXPECT_EQ(reply->value["errors"][0], "Failed to fetch sigma rules");
}

}  // namespace
}  // namespace quorel
