// The rules download against a real server on 127.0.0.1: paging, the stop
// rules, the YARA tiers and metadata, de-duplication, file names, failures
// that write nothing, certificates, proxies and hostile answers.
#include "common/server/rules_sync.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "tests/server/loopback_proxy.hpp"
#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackProxy;
using testing::ManagementServer;
using testing::RuleCatalog;
using testing::RulePaging;
using testing::ScopedEnvironment;
using testing::TempRoot;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The non-recursive listing takes an error code, so a directory that was never created gives an
// empty set instead of an exception. Tests can therefore check that nothing was written without
// first asking whether the directory exists.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// Every file below `root`, as paths relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  // This iterator throws on error, so `root` must exist, unlike the directory given to files_in.
  // Because it is recursive, it also finds a file that landed outside the target directory but
  // still below the root.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// Each argument is one departure from ordinary paging. For example, paging(false, false, true, 0)
// honours the offset, wraps the list and sends a total of 0 whatever the number of rules.
RulePaging paging(bool ignore_offset, bool bare_list = false, bool send_total = true,
                  std::optional<uint64_t> fixed_total = std::nullopt) {
  RulePaging p;
  p.ignore_offset = ignore_offset;
  p.bare_list = bare_list;
  p.send_total = send_total;
  p.fixed_total = fixed_total;
  return p;
}

Json sigma_rule(const std::string& filename, const std::string& content) {
  return Json{{"filename", filename}, {"content", content}};
}

class RulesSyncTest : public ::testing::Test {
 protected:
  // Declared first, so the proxy variables are cleared before the server starts and are put back
  // only after the other members are gone.
  ScopedEnvironment env;
  ManagementServer server;
  TempRoot root;
  // Built from `root`, so it must stay declared after it. The two levels matter: a name such as
  // "../../etc/x", followed literally from here, would land in root/etc/x, where tree() can still
  // see it.
  fs::path dir = root.path() / "stage" / "sigma";

  // The slash added to the address must not reach the request: the targets expected below begin
  // with a single "/rules".
  Result<SyncOutcome> sync(const std::string& engine = "sigma", std::string key = "key-1") {
    return rules_sync(server.base_url() + "/", key, engine, "linux", dir, false);
  }
  // Targets stay in the order in which the server lists its requests, so comparing the whole
  // vector checks the order and number of pages as well as their text.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }
};

TEST_F(RulesSyncTest, PagesByOffsetUntilAShortPageAndWritesEveryRule) {
  RuleCatalog catalog;
  // 4500 rules make pages of 2000, 2000 and 500. The third is shorter than the limit of 2000 and
  // ends the pass, so no request for offset 6000 follows.
  catalog.add_numbered("sigma", "", 4500, "r");
  server.serve_rules(catalog);
  const auto outcome = sync();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->written, 4500u);
  EXPECT_TRUE(outcome->errors.empty());
  EXPECT_EQ(targets(), (std::vector<std::string>{"/rules/sigma/linux?limit=2000&offset=0",
                                                 "/rules/sigma/linux?limit=2000&offset=2000",
                                                 "/rules/sigma/linux?limit=2000&offset=4000"}));
  // Every page request has to carry the key, not just the first, and none may name a user agent.
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.header("x-edr-api-key"), "key-1");
    EXPECT_EQ(r.header("accept"), "*/*");
    EXPECT_FALSE(r.has_header("user-agent"));
  }
  EXPECT_EQ(files_in(dir).size(), 4500u);
  // Rule 4499 is the last one of the short page (offset 4000 plus 499), so its text shows that the
  // final page is written too.
  EXPECT_EQ(TempRoot::read(dir / "r4499.yml"),
            catalog.rules("sigma", "")[4499]["content"].get<std::string>());
}

TEST_F(RulesSyncTest, WhenThePassEnds) {
  struct Case {
    const char* what;
    size_t rules;
    RulePaging paging;
    size_t requests;
    uint64_t written;
  };
  // A repeated first key, a short page or a reached total ends the pass. With 4000 rules and a
  // total, 2000 + 2000 reaches it after two requests; without a total a third, empty page is
  // needed. A total of 0 is already reached by the first full page, which is still written. A
  // total of 1000000 does not prolong the pass, because the second page holds only 500 rules.
  const Case cases[] = {
      {"offset ignored, first rule keyed: the repeated page is dropped", 2500, paging(true), 2, 2000},
      {"offset ignored, bare list", 2500, paging(true, true), 2, 2000},
      {"a full page with total 0", 4000, paging(false, false, true, 0), 1, 2000},
      {"a total larger than the rules", 2500, paging(false, false, true, 1000000), 2, 2500},
      {"the total reached exactly", 4000, {}, 2, 4000},
      {"a bare list is never bounded by a total", 4000, paging(false, true), 3, 4000},
      {"no total: full pages go on", 4000, paging(false, false, false), 3, 4000},
      {"no rules at all", 0, {}, 1, 0},
  };
  for (const auto& c : cases) {
    // A server and a directory of its own for each case keep the request count and the files from
    // adding up across cases.
    ManagementServer s;
    RuleCatalog catalog;
    catalog.add_numbered("sigma", "", c.rules, "r");
    s.serve_rules(catalog, c.paging);
    TempRoot r;
    const auto outcome = rules_sync(s.base_url(), "k", "sigma", "linux", r.path() / "d", true);
    ASSERT_TRUE(outcome.ok()) << c.what << ": " << outcome.error();
    EXPECT_EQ(s.request_count(), c.requests) << c.what;
    EXPECT_EQ(outcome->written, c.written) << c.what;
  }
}

TEST_F(RulesSyncTest, OffsetIgnoredWithAKeylessFirstRuleRunsTo200PagesAndKeepsKeyedRulesOnce) {
  RuleCatalog catalog;
  // This rule has to be added first. It has no key, so the check that compares the first rule of a
  // page with what was already seen has nothing to recognise, although the server sends the same
  // page each time.
  catalog.add("sigma", "", Json{{"content", "no name, no key"}});
  catalog.add_numbered("sigma", "", 1999, "k");
  // The page holds 1 + 1999 = 2000 rules, so it is never short, and no total is sent. That leaves
  // only the limit on the number of pages to end the pass.
  server.serve_rules(catalog, paging(true, false, false));
  const auto outcome = sync();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(server.request_count(), 200u);
  // Page 200 starts at 199 * 2000 = 398000.
  EXPECT_EQ(targets().back(), "/rules/sigma/linux?limit=2000&offset=398000");
  // The 1999 keyed rules arrive 200 times and are written once each. The rule without a name adds
  // nothing to the count.
  EXPECT_EQ(outcome->written, 1999u);
}

TEST_F(RulesSyncTest, YaraAsksThreeTiersKeepsTheEarlierTierAndWritesMetadataFromTheRule) {
  RuleCatalog catalog;
  // Listed under "prevent" and "detect"; its own tier says detect.
  const Json shared{{"filename", "shared.yar"},
                    {"content", "rule shared_a {\n condition: true\n}\n"},
                    {"action_tier", " Detect "},
                    {"confidence_score", 80},
                    {"estimated_fp_rate", "0.1"}};
  // The rule's own tier, " Detect ", wins over the "prevent" list it is found in, and reaches the
  // metadata trimmed and in lower case as "detect".
  catalog.add("yara", "prevent", shared);
  catalog.add("yara", "prevent",
              Json{{"filename", "p.yar"},
                   {"content", "private rule p1 { condition: true }"},
                   {"action_tier", "prevent"}});
  // Same file name, other content and other tier: if the later pass won, both shared.yar and its
  // metadata would change.
  Json again = shared;
  again["content"] = "rule from_detect_pass { condition: true }";
  again["action_tier"] = "analyze";
  catalog.add("yara", "detect", again);
  // With no file name the path is used, its slash turned into an underscore. The rule states no
  // tier, and the metadata expected for it has "analyze", the tier it is listed under.
  catalog.add("yara", "analyze", Json{{"filepath", "dir/only_path.yara"}, {"content", "no declaration"}});
  // A rule name alone is not enough to make a file: this rule appears neither among the files nor
  // in the metadata, and is not reported as an error by the count below.
  catalog.add("yara", "analyze", Json{{"rule_name", "named_only"}, {"content", "rule named_only {}"}});
  server.serve_rules(catalog);

  const auto outcome = sync("yara");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // shared.yar, p.yar and dir_only_path.yara count; yara_metadata.json is written beside them but
  // is not a rule.
  EXPECT_EQ(outcome->written, 3u);
  EXPECT_EQ(targets(), (std::vector<std::string>{"/rules/yara/linux?limit=2000&offset=0&tier=prevent",
                                                 "/rules/yara/linux?limit=2000&offset=0&tier=detect",
                                                 "/rules/yara/linux?limit=2000&offset=0&tier=analyze"}));
  EXPECT_EQ(files_in(dir),
            (std::set<std::string>{"shared.yar", "p.yar", "dir_only_path.yara", "yara_metadata.json"}));
  EXPECT_EQ(TempRoot::read(dir / "shared.yar"), shared["content"].get<std::string>());
  const Json metadata = Json::parse(TempRoot::read(dir / "yara_metadata.json"));
  // Metadata is keyed by the file's stem and also by the name declared in the content, so p.yar
  // gives both "p" and "p1", even with "private" before the declaration. Content without a
  // declaration gives the stem alone. Comparing parsed JSON leaves the order of members out of the
  // test.
  EXPECT_EQ(metadata, Json::parse(R"({
    "dir_only_path": {"action_tier": "analyze"},
    "p": {"action_tier": "prevent"},
    "p1": {"action_tier": "prevent"},
    "shared": {"action_tier": "detect", "confidence_score": 80, "estimated_fp_rate": "0.1"},
    "shared_a": {"action_tier": "detect", "confidence_score": 80, "estimated_fp_rate": "0.1"}
  })"))
      << metadata.dump(2);
}

TEST_F(RulesSyncTest, AFailureInTheDetectPassWritesNothingAtAll) {
  RuleCatalog catalog;
  catalog.add_numbered("yara", "prevent", 10, "p");
  // The handler refers to the local catalog, so the sync must run while this test body is still
  // active.
  server.on_get("/rules/yara/linux", [&catalog](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("tier") == "detect") {
      res.status = 503;
      return;
    }
    Json page{{"rules", Json::array()}};
    // Ten rules are a short page, so the prevent pass succeeds and the download moves on to
    // detect. Its rules are in hand when the 503 arrives, which is what makes the empty directory
    // below meaningful.
    if (req.get_param_value("tier") == "prevent") page["rules"] = catalog.rules("yara", "prevent");
    res.set_content(page.dump(), "application/json");
  });
  const auto outcome = rules_sync(server.base_url(), "k", "yara", "linux", dir, false);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Failed to fetch yara rules");
  // One request for prevent and one for detect: the failure ends the download before analyze is
  // asked.
  EXPECT_EQ(server.request_count(), 2u);
  // The directory is made before the download and stays after the failure, but holds neither a
  // rule from the prevent pass nor a metadata file.
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(RulesSyncTest, FileNamesMadeSafeAndBadNamesReported) {
  RuleCatalog catalog;
  // The s suffix gives std::string literals that keep their full length. As a plain C string,
  // "nul\0byte" would end at the NUL and the case would test an ordinary name.
  for (const auto& name : {"../../etc/x"s, "..\\..\\win"s, "/etc/passwd"s, "nul\0byte"s, "ctl\x01\x1f"s,
                           "a/b.yml"s, "a_b.yml"s, "."s, ""s}) {
    catalog.add("sigma", "", sigma_rule(name, "content of " + name));
  }
  // Rules with empty or null content are passed over: they produce no file, no error and no part
  // of the count. The same goes for the rule with an empty file name above and the one with only a
  // rule name below.
  catalog.add("sigma", "", Json{{"filename", "empty.yml"}, {"content", ""}});
  catalog.add("sigma", "", Json{{"filename", "null.yml"}, {"content", nullptr}});
  catalog.add("sigma", "", Json{{"rule_name", "named"}, {"content", "a key but no file name"}});
  server.serve_rules(catalog);

  const auto outcome = sync();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // "a/b.yml" and "a_b.yml" land on one file and both count; the NUL name
  // and "." cannot be written.
  EXPECT_EQ(outcome->written, 6u);
  // Errors quote the name as the server sent it and follow the order of the rules. One bad name
  // does not fail the sync: the outcome is still ok and the other rules are written.
  EXPECT_EQ(outcome->errors, (std::vector<std::string>{
                                 "Failed to write nul\0byte: file name contained an unexpected NUL byte"s,
                                 "Failed to write .: Is a directory (os error 21)"}));
  // Six writes leave five files, because two of them went to a_b.yml.
  EXPECT_EQ(files_in(dir),
            (std::set<std::string>{"_etc_x", "_win", "_etc_passwd", "ctl\x01\x1f", "a_b.yml"}));
  EXPECT_EQ(TempRoot::read(dir / "a_b.yml"), "content of a_b.yml");
  // This file would exist if the name had been cut at its NUL byte on the way to the system call.
  EXPECT_FALSE(fs::exists(dir / "nul"));
  // Nothing anywhere else below the root.
  for (const auto& file : tree(root.path())) EXPECT_EQ(file.rfind("stage/sigma/", 0), 0u) << file;
}

TEST_F(RulesSyncTest, ManyFilesKeepTheOrderOfWritesToOneNameAndOfTheErrors) {
  // Enough rules to spread the writes over threads: three keys per file name
  // (the last one's text stays), and names too long to write among them.
  RuleCatalog catalog;
  std::vector<std::string> expected_errors;
  for (int i = 0; i < 1500; ++i) {
    const char* form[] = {"dir/f", "dir_f", "dir\\f"};
    // Three different keys become one file name: i = 0, 1 and 2 give "dir/f0.yml", "dir_f0.yml"
    // and "dir\f0.yml", all written to dir_f0.yml. As the keys differ, de-duplication keeps all
    // three, and only the order of writing decides which text stays.
    catalog.add("sigma", "",
                sigma_rule(form[i % 3] + std::to_string(i / 3) + ".yml", "v" + std::to_string(i)));
    // True for i = 7, 157 and so on up to 1357, so ten failing names are spread through the list.
    // Each has over 300 characters, more than the 255 bytes common Linux file systems allow.
    if (i % 150 == 7) {
      const std::string long_name = std::string(300, 'x') + std::to_string(i);
      catalog.add("sigma", "", sigma_rule(long_name, "too long"));
      expected_errors.push_back("Failed to write " + long_name + ": File name too long (os error 36)");
    }
  }
  server.serve_rules(catalog);
  const auto outcome = sync();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // All 1500 writes count, though they share 500 files; the ten failed ones do not.
  EXPECT_EQ(outcome->written, 1500u);
  EXPECT_EQ(outcome->errors, expected_errors);
  EXPECT_EQ(files_in(dir).size(), 500u);
  for (int j = 0; j < 500; ++j) {
    // The last rule for file j has i = 3 * j + 2, so dir_f0.yml must hold "v2" and dir_f499.yml
    // "v1499". Any other value means writes to one name were reordered.
    EXPECT_EQ(TempRoot::read(dir / ("dir_f" + std::to_string(j) + ".yml")), "v" + std::to_string(3 * j + 2))
        << j;
  }
}

TEST_F(RulesSyncTest, FailuresOfTheExchangeAreOneOuterText) {
  // The API key selects how the server misbehaves, so one handler serves all the cases.
  server.on_get("/rules/sigma/linux", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.get_header_value("x-edr-api-key");
    if (key == "404") {
      res.status = 404;
    } else if (key == "cut") {
      ManagementServer::cut_body(5000, R"({"rules":[{"filename":)")(req, res);
    } else if (key == "loop") {
      // The redirect leads back to the same path, so following it never reaches a final answer.
      res.set_redirect("/rules/sigma/linux", 302);
    } else if (key == "silent") {
      server.never_answer()(req, res);
    } else if (key == "endless") {
      server.endless_body()(req, res);
    } else if (key == "299") {
      // Any status of the 2xx range is meant to pass, not just 200; this case is the one that
      // succeeds.
      res.status = 299;
      res.set_content(R"({"rules":[{"filename":"ok.yml","content":"x"}]})", "application/json");
    }
  });
  struct Case {
    std::string key;
    std::string url;
    std::string error;  // empty: success
  };
  const std::string fetch = "Failed to fetch sigma rules";
  // Status, transport, redirect, time-out, header and address failures all give the same text. The
  // key with a line feed cannot be a header value, and the last two cases have no usable HTTP
  // address.
  const Case cases[] = {
      {"404", server.base_url(), fetch},     {"cut", server.base_url(), fetch},
      {"loop", server.base_url(), fetch},    {"silent", server.base_url(), fetch},
      {"endless", server.base_url(), fetch}, {"line\nfeed", server.base_url(), fetch},
      {"299", server.base_url(), ""},        {"k", "", fetch},
      {"k", "ftp://127.0.0.1", fetch},
  };
  for (const auto& c : cases) {
    TempRoot r;
    const auto start = std::chrono::steady_clock::now();
    // The short time-out ends the silent and endless cases quickly; it has to cover reading the
    // body as well as waiting for the status.
    const auto outcome = rules_sync(c.url, c.key, "sigma", "linux", r.path() / "d", true, 1500ms);
    // A generous bound that catches a hang without depending on the machine's speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.key;
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.ok()) << c.key << ": " << outcome.error();
      EXPECT_EQ(outcome->written, 1u);
    } else {
      ASSERT_FALSE(outcome.ok()) << c.key;
      EXPECT_EQ(outcome.error(), c.error) << c.key;
      EXPECT_TRUE(files_in(r.path() / "d").empty()) << c.key;
    }
  }
}

TEST_F(RulesSyncTest, BodiesOfNeitherFormNameBothReaders) {
  server.on_get("/rules/sigma/linux", [](const httplib::Request& req, httplib::Response& res) {
    const std::string key = req.get_header_value("x-edr-api-key");
    std::string body;
    if (key == "empty") body = "";
    if (key == "deep") body = std::string(100000, '[') + std::string(100000, ']');
    // Kept members of a rule are bounded in depth.
    if (key == "kept-deep") {
      // Only 200 levels, but inside a member of a rule, where depth is limited. HostileVolumes has
      // 100,000 levels in a skipped member outside the rules, and that body is accepted.
      body = R"({"rules":[{"filename":"d.yml","content":"x","extra":)" + std::string(200, '[') +
             std::string(200, ']') + "}]}";
    }
    // Valid JSON, yet neither an object with "rules" nor a bare list, so both readers refuse it.
    if (key == "object") body = R"({"total": 3})";
    res.set_content(body, "application/json");
  });
  for (const char* key : {"empty", "deep", "kept-deep", "object"}) {
    const auto outcome = rules_sync(server.base_url(), key, "sigma", "linux", dir, true);
    ASSERT_FALSE(outcome.ok()) << key;
    const std::string& e = outcome.error();
    // Only the fixed parts of the message are compared, since the reason and column differ with
    // the body. The line is 1 each time because no body contains a line break.
    EXPECT_EQ(e.rfind("Format de reponse inattendu du serveur pour sigma (wrapper: ", 0), 0u) << e;
    EXPECT_NE(e.find(" at line 1 column "), std::string::npos) << e;
    EXPECT_NE(e.find(", vec: "), std::string::npos) << e;
    EXPECT_EQ(e.back(), ')') << e;
  }
  EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(RulesSyncTest, HostileVolumes) {
  // 10,000 rules of one name: one file; the second page repeats the first
  // key and ends the pass.
  {
    ManagementServer s;
    RuleCatalog catalog;
    // One key for all rules, so the first text, "v0", stays. This is the opposite of different
    // keys that share a file name, where the last one stays.
    for (int i = 0; i < 10000; ++i) catalog.add("sigma", "", sigma_rule("same.yml", "v" + std::to_string(i)));
    s.serve_rules(catalog);
    TempRoot r;
    const auto outcome = rules_sync(s.base_url(), "k", "sigma", "linux", r.path() / "d", true);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->written, 1u);
    EXPECT_EQ(s.request_count(), 2u);
    EXPECT_EQ(TempRoot::read(r.path() / "d/same.yml"), "v0");
  }
  // A content of 100 MB, and a skipped member nested 100,000 deep beside it.
  {
    ManagementServer s;
    // 100 << 20 is 104,857,600 bytes, built in memory and sent as a single page.
    const std::string big(100u << 20, 'y');
    const std::string body = R"({"skipped":)" + std::string(100000, '[') + std::string(100000, ']') +
                             R"(,"rules":[{"filename":"big.yml","content":")" + big + R"("}]})";
    s.on_get("/rules/sigma/linux", ManagementServer::reply(200, body));
    TempRoot r;
    const auto outcome = rules_sync(s.base_url(), "k", "sigma", "linux", r.path() / "d", true);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->written, 1u);
    EXPECT_EQ(fs::file_size(r.path() / "d/big.yml"), big.size());
  }
}

// A wrapped page of `count` rules named r{offset + i}, each of `content_size` bytes.
std::string rules_page(uint64_t offset, size_t count, size_t content_size) {
  Json rules = Json::array();
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    // The number is padded to seven digits, so names have equal length for offsets below ten
    // million, and pages of equal count and content size have equal byte size. The budget cases
    // rely on that when they multiply the size of one page.
    std::snprintf(name, sizeof name, "r%07llu.yar", static_cast<unsigned long long>(offset + i));
    rules.push_back(Json{{"filename", name}, {"content", std::string(content_size, 'c')}});
  }
  return to_compact(Json{{"rules", rules}});
}

TEST_F(RulesSyncTest, ThePageBodiesOfOneEngineShareOneBudget) {
  // Five full pages, then an empty one; every full page is below the budget
  // on its own, but not all of them together.
  auto pages = std::make_shared<std::map<uint64_t, std::string>>();
  for (uint64_t offset = 0; offset < 10000; offset += 2000) (*pages)[offset] = rules_page(offset, 2000, 300);
  const size_t page_bytes = pages->at(0).size();
  // The handler holds its own share of the map. Offset 10000 is not in it and gets the empty page
  // that ends the pass after five full ones.
  server.on_get("/rules/sigma/linux", [pages](const httplib::Request& req, httplib::Response& res) {
    const auto page = pages->find(std::stoull(req.get_param_value("offset")));
    res.set_content(page != pages->end() ? page->second : R"({"rules":[]})", "application/json");
  });
  // Each YARA tier a short page of its own.
  auto tiers = std::make_shared<std::map<std::string, std::string>>();
  (*tiers)["prevent"] = rules_page(0, 1000, 300);
  (*tiers)["detect"] = rules_page(1000, 1000, 300);
  (*tiers)["analyze"] = rules_page(2000, 1000, 300);
  // The tiers start at offsets 0, 1000 and 2000, so no name repeats between them and none of the
  // 3000 rules is dropped as a duplicate.
  const size_t tier_bytes = tiers->at("prevent").size();
  server.on_get("/rules/yara/linux", [tiers](const httplib::Request& req, httplib::Response& res) {
    res.set_content(tiers->at(req.get_param_value("tier")), "application/json");
  });
  struct Case {
    std::string engine;
    size_t budget;
    std::optional<uint64_t> written;  // nullopt: the download fails
    size_t requests;
  };
  // The 100 spare bytes of the first case leave room for the empty sixth page. With 3.5 pages of
  // budget the fourth page goes over, hence four requests. A budget of exactly three tier bodies
  // is enough, so the limit is inclusive; with 2.5 the third tier fails, which a budget counted
  // per tier would not notice.
  const Case cases[] = {
      {"sigma", 5 * page_bytes + 100, 10000, 6},
      {"sigma", 3 * page_bytes + page_bytes / 2, std::nullopt, 4},
      // The budget spans the passes of all three tiers.
      {"yara", 3 * tier_bytes, 3000, 3},
      {"yara", 2 * tier_bytes + tier_bytes / 2, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    TempRoot r;
    // The server is shared by the cases, so each one counts its requests as a difference.
    const size_t before = server.request_count();
    const auto outcome = rules_sync(server.base_url(), "k", c.engine, "linux", r.path() / "d", true,
                                    kRulesRequestTimeout, c.budget);
    EXPECT_EQ(server.request_count() - before, c.requests) << c.engine << " " << c.budget;
    if (c.written) {
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome->written, *c.written);
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), "Failed to fetch " + c.engine + " rules");
      EXPECT_TRUE(files_in(r.path() / "d").empty());
    }
  }
  // The same budget holds for a download whose files are written as its
  // pages arrive; a failed one takes its files back.
  TempRoot r;
  RuleFileWriter files(r.path() / "d", false);
  // Two pages fit the budget and the third goes over it, so the failure comes after rules have
  // already been handed to `files`.
  const auto downloaded = download_rules(server.base_url(), "k", "sigma", "linux", r.path() / "d", true,
                                         kRulesRequestTimeout, &files, 2 * page_bytes);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(), "Failed to fetch sigma rules");
  // The holder of the writer calls this after the failed download; the directory is checked for
  // being empty only afterwards.
  files.discard();
  EXPECT_TRUE(files_in(r.path() / "d").empty());
  EXPECT_EQ(kRulesBodyBudget, size_t{512} << 20);
}

TEST_F(RulesSyncTest, TargetDirectoryThatCannotBeMade) {
  // A regular file in the middle of the path makes creating "blocker/sigma" fail with ENOTDIR,
  // error 20 on Linux.
  root.write("blocker", "a file where a directory should be");
  const auto outcome =
      rules_sync(server.base_url(), "k", "sigma", "linux", root.path() / "blocker/sigma", true);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "Failed to create rules directory: Not a directory (os error 20)");
  // The directory is made before the first request, so a target that cannot exist costs the server
  // nothing.
  EXPECT_EQ(server.request_count(), 0u);
}

class RulesSyncTlsTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server{ManagementServer::Scheme::https};
  TempRoot root;

  // Three rules fit one short page, so each successful sync makes exactly one request.
  void SetUp() override {
    RuleCatalog catalog;
    catalog.add_numbered("sigma", "", 3, "t");
    server.serve_rules(catalog);
  }
  Result<SyncOutcome> sync(bool verify_tls) {
    return rules_sync(server.base_url(), "k", "sigma", "linux", root.path() / "d", verify_tls);
  }
};

TEST_F(RulesSyncTlsTest, SelfSignedServerRefusedWhenVerifyingAndReachedWhenNot) {
  const auto refused = sync(true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Failed to fetch sigma rules");
  // Verification fails in the TLS handshake, before any HTTP request and therefore before the API
  // key is sent.
  EXPECT_EQ(server.request_count(), 0u);
  const auto reached = sync(false);
  ASSERT_TRUE(reached.ok()) << reached.error();
  EXPECT_EQ(reached->written, 3u);
}

TEST_F(RulesSyncTlsTest, HttpsProxyIsUsedUnlessRequestMethodIsSet) {
  LoopbackProxy proxy;
  env.set("HTTPS_PROXY", proxy.url());
  ASSERT_TRUE(sync(false).ok());
  ASSERT_EQ(proxy.request_lines().size(), 1u);
  // For an https address the proxy is only asked for a tunnel: it sees host and port, not the path
  // of the rules.
  EXPECT_EQ(proxy.request_lines()[0], "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");

  // REQUEST_METHOD is the mark of a CGI process, and with it set the proxy variable is ignored
  // although it still holds the proxy's address.
  env.set("REQUEST_METHOD", "GET");
  const auto direct = sync(false);
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(proxy.request_lines().size(), 1u);
  // Both syncs reached the server, the first through the tunnel and the second directly, while the
  // proxy's count stayed at one.
  EXPECT_EQ(server.request_count(), 2u);
}

}  // namespace
}  // namespace quorel
