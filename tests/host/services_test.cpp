// pkexec and systemctl replaced by stand-in scripts first on PATH.
#include "common/agent/services.hpp"

#include <gtest/gtest.h>

#include "common/host/pkexec.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

// A stand-in that writes each argument on a line of its own into `log`.
std::string recording(const std::filesystem::path& log, std::string_view then) {
  // A line for each argument keeps an empty one visible as an empty line. `then` comes last, so
  // its exit status becomes that of the script: "exit 1\n" makes a failing program that still
  // records its arguments.
  return "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n" + std::string(then);
}

// On success the text is standard output, trimmed, and standard error is dropped. On failure both
// are trimmed and joined by one blank: "o\n" and " e \n" give "o e", and no output at all gives "
// ". A byte that is not UTF-8 becomes U+FFFD, and death by a signal counts as a failure.
TEST(RunPkexec, OutcomesAndTexts) {
  struct Case {
    std::string script;
    bool ok;
    std::string text;
  } cases[] = {
      {"printf 'done\\n'\n", true, "done"},
      {"printf '  out \\n'; printf 'err' >&2\n", true, "out"},
      {"exit 1\n", false, " "},
      {"printf 'denied\\n' >&2; exit 126\n", false, " denied"},
      {"printf 'o\\n'; printf ' e \\n' >&2; exit 2\n", false, "o e"},
      {"printf 'bad \\377 byte'; exit 3\n", false, "bad \xEF\xBF\xBD byte "},
      {"kill -9 $$\n", false, " "},
  };
  for (const auto& c : cases) {
    // A fresh root for each case keeps one script from being found by the next.
    TempRoot root;
    root.stand_in("pkexec", c.script);
    const auto r = run_pkexec("systemctl", {"restart", "x"});
    ASSERT_EQ(r.ok(), c.ok) << c.script;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.script;
  }
}

TEST(RunPkexec, EachArgumentReachesTheProgramAsItIs) {
  TempRoot root;
  const auto log = root.path() / "args";
  root.stand_in("pkexec", recording(log, ""));
  // A shell would split this at the blanks and the semicolon, run the substitution, strip the
  // quotes and expand the star. Getting it back unchanged shows that the arguments are handed over
  // as a list.
  const std::string odd = "a b; $(touch /tmp/x) 'q' \"d\" *";
  ASSERT_TRUE(run_pkexec("systemctl", {"restart", odd, ""}).ok());
  // The last two line ends belong to different arguments: the first closes the odd one, the second
  // is the whole line of the empty one.
  EXPECT_EQ(TempRoot::read(log), "systemctl\nrestart\n" + odd + "\n\n");
}

TEST(RunPkexec, MissingPkexec) {
  TempRoot root;
  // PATH names this one directory only, so a pkexec installed on the machine cannot be picked up
  // instead.
  setenv("PATH", (root.path() / "bin").c_str(), 1);  // nothing there; restored by TempRoot
  const auto r = run_pkexec("systemctl", {"start", "quorel-sender"});
  ASSERT_FALSE(r.ok());
  // The prefix marks a program that could not be started at all, in contrast to one that ran and
  // failed.
  EXPECT_EQ(r.error(), "Echec execution: No such file or directory (os error 2)");
}

TEST(Services, StatusAsksEachUnitInOrder) {
  TempRoot root;
  const auto log = root.path() / "args";
  // The comparison is the last command of the script, so its result is the exit status: 0 for the
  // logs collector, 1 for the two others.
  root.stand_in("systemctl", recording(log, "[ \"$3\" = quorel-collecte-logs ]\n"));
  const auto list = services_status();
  ASSERT_EQ(list.size(), 3u);
  // One separate call for each unit, in the order in which the list is returned.
  EXPECT_EQ(TempRoot::read(log),
            "is-active\n--quiet\nquorel-collecte-threats\n"
            "is-active\n--quiet\nquorel-collecte-logs\n"
            "is-active\n--quiet\nquorel-sender\n");
  EXPECT_EQ(
      to_compact(service_status_list_json(list)),
      R"j([{"name":"quorel-collecte-threats","display_name":"Collecte Threats (auditd + Sigma + YARA)","running":false},)j"
      R"j({"name":"quorel-collecte-logs","display_name":"Collecte Logs (journald)","running":true},)j"
      R"j({"name":"quorel-sender","display_name":"Sender (Upload + Rules Sync)","running":false}])j");
}

TEST(Services, MissingSystemctlGivesThreeStopped) {
  TempRoot root;
  setenv("PATH", (root.path() / "bin").c_str(), 1);
  const auto list = services_status();
  ASSERT_EQ(list.size(), 3u);
  // A systemctl that cannot be started reads as "not running"; the list keeps its three entries
  // and no error comes out.
  for (const auto& s : list) EXPECT_FALSE(s.running) << s.name;
}

TEST(Services, ActionsOnAgentUnits) {
  struct Case {
    ServiceVerb verb;
    std::string word, text;
  } cases[] = {
      {ServiceVerb::start, "start", "Service quorel-collecte-logs demarre"},
      {ServiceVerb::stop, "stop", "Service quorel-collecte-logs arrete"},
      {ServiceVerb::restart, "restart", "Service quorel-collecte-logs redemarre"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    const auto log = root.path() / "args";
    root.stand_in("pkexec", recording(log, "echo 'systemctl chatter'\n"));
    const auto r = service_action(c.verb, "quorel-collecte-logs");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.text);
    // Exactly three arguments arrive, so nothing such as a ".service" suffix is added to the name.
    EXPECT_EQ(TempRoot::read(log), "systemctl\n" + c.word + "\nquorel-collecte-logs\n");
  }
}

TEST(Services, ActionFailureTextIsPkexecs) {
  TempRoot root;
  root.stand_in("pkexec", "echo 'Request dismissed' >&2; exit 126\n");
  const auto r = service_action(ServiceVerb::restart, "quorel-sender");
  ASSERT_FALSE(r.ok());
  // The text from run_pkexec passes through as it is, with the blank that stands after the empty
  // standard output.
  EXPECT_EQ(r.error(), " Request dismissed");
}

TEST(Services, OtherNamesRefusedAndNothingRuns) {
  TempRoot root;
  const auto log = root.path() / "args";
  root.stand_in("pkexec", recording(log, ""));
  // Only an exact match is accepted: a trailing blank, a capital, a suffix and the empty name are
  // each refused, even where systemctl itself would take the name.
  for (const std::string name : {"sshd", "quorel-sender ", "Quorel-sender", "quorel-sender;reboot", "",
                                 "quorel-sender.service", "a b"}) {
    const auto r = service_action(ServiceVerb::stop, name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "Service inconnu: " + name);
  }
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(Services, RestartThreatsCollectorIgnoresFailure) {
  TempRoot root;
  const auto log = root.path() / "args";
  root.stand_in("pkexec", recording(log, "exit 1\n"));
  // The call returns nothing, so the log is the only sign that it ran; the exit status 1 is
  // dropped.
  restart_threats_collector();
  EXPECT_EQ(TempRoot::read(log), "systemctl\nrestart\nquorel-collecte-threats\n");
  setenv("PATH", (root.path() / "nothing").c_str(), 1);
  restart_threats_collector();  // cannot start: nothing reported, no crash
}

TEST(Services, WriteServiceStatusListAppendsCompactArray) {
  std::string out = "x";
  // The text is appended and `out` is not cleared, which is why the "x" stays in front. An empty
  // list still gives a complete array.
  write_service_status_list({}, out);
  EXPECT_EQ(out, "x[]");
  out.clear();
  write_service_status_list({{"u1", "Un \"1\"\n", true}, {"u2", "", false}}, out);
  // Quotes and line ends in a display name are escaped, and an empty display name is written as an
  // empty string, not left out.
  EXPECT_EQ(out, R"j([{"name":"u1","display_name":"Un \"1\"\n","running":true},)j"
                 R"j({"name":"u2","display_name":"","running":false}])j");
}

TEST(Services, WriteServicesFieldAppendsAfterMembers) {
  Json object = Json::object();
  object["hostname"] = "h";
  write_services_field(object, {});
  EXPECT_EQ(to_compact(object), R"j({"hostname":"h","services":[]})j");
  // The second call replaces the "services" member from the first. There is still one array
  // afterwards, in the same place behind "hostname".
  write_services_field(object, {{"a\"b", "x", true}});
  EXPECT_EQ(to_compact(object),
            R"j({"hostname":"h","services":[{"name":"a\"b","display_name":"x","running":true}]})j");
}

}  // namespace
}  // namespace quorel
