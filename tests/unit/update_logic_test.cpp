// The pure parts of the update check and installation: version texts and
// their order, the server's update record, the check's answer, the package
// name and the generated script.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/server/update_check.hpp"
#include "common/server/update_package.hpp"
#include "common/server/version_compare.hpp"

namespace quorel {
namespace {

using namespace std::string_literals;

// White space and leading lower-case v letters are dropped, missing minor and patch numbers count
// as 0, and whatever follows the third number after a dot, hyphen or plus sign is ignored. So "
// v2.4 " gives 2, 4, 0, while an empty piece as in "2..5" refuses the whole text. A number must
// fit 64 bits: 18446744073709551615 is accepted, and one more is refused rather than wrapped
// round.
TEST(ParseVersion, AcceptedAndRefusedTexts) {
  const std::pair<std::string, std::optional<VersionTriple>> cases[] = {
      {"2.3.5", VersionTriple{2, 3, 5}},
      {"2.3.5-beta.1", VersionTriple{2, 3, 5}},
      {"2.3.5+build7", VersionTriple{2, 3, 5}},
      {"2.3.5.9", VersionTriple{2, 3, 5}},
      {"2.3.5.x-y", VersionTriple{2, 3, 5}},
      {"2.03.5", VersionTriple{2, 3, 5}},
      {" v2.4 ", VersionTriple{2, 4, 0}},
      {"\u00a0\t2.4\u2003", VersionTriple{2, 4, 0}},
      {"vv2", VersionTriple{2, 0, 0}},
      {"18446744073709551615.0.1", VersionTriple{18446744073709551615u, 0, 1}},
      {"V2.3.5", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"2..5", std::nullopt},
      {"2.", std::nullopt},
      {"2.x.5", std::nullopt},
      {"-2.3.5", std::nullopt},
      {"2.3.5 beta", std::nullopt},
      {"+2", std::nullopt},
      {"2.+3", std::nullopt},
      {"123456789012345678901.0.0", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"\xff"
       "2.3.5",
       std::nullopt},
  };
  // The comparison is between optionals, so a refused text must give no value at all, not a triple
  // of zeros.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << '"' << text << '"';
}

// The parts are compared as numbers: 2.3.10 is newer than 2.3.9, although a text comparison would
// say the opposite. Equal triples are not newer, and because parsing drops the suffix, 2.3.5-rc1
// equals 2.3.5.
TEST(IsNewer, MajorThenMinorThenPatch) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  const Case cases[] = {
      {"2.3.10", "2.3.9", true}, {"2.3.9", "2.3.10", false}, {"2.3.5-rc1", "2.3.5", false},
      {"2.3.5", "2.3.5", false}, {"3", "2.99.99", true},     {"2.4.0", "2.3.99", true},
      {"1.9.9", "2.0.0", false},
  };
  for (const auto& c : cases) {
    // Each result is dereferenced unchecked, so a text added to the table must be one that
    // parse_version accepts. A lone "3" works and is read as 3.0.0.
    EXPECT_EQ(is_newer(*parse_version(c.a), *parse_version(c.b)), c.newer) << c.a << " vs " << c.b;
  }
}

// The record may be an object or an array that gives the same members by position, in the order
// the first object lists them. The unknown member notes, with its nested value, is skipped.
TEST(ParseUpdateInfo, ObjectAndPositionalForms) {
  auto full = parse_update_info(
      R"( {"update_available":true,"current_version":"2.3.5","latest_version":"2.4.0","platform":"linux",
         "download_url":"https://d/p.deb","sha256":"AB","size_bytes":10,"notes":{"x":[1,2]}} )");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_TRUE(full->update_available);
  EXPECT_EQ(full->latest_version, "2.4.0");
  EXPECT_EQ(full->download_url, "https://d/p.deb");
  EXPECT_EQ(full->sha256, "AB");
  EXPECT_EQ(full->size_bytes, 10u);

  // For the optional members, null means the same as leaving them out.
  auto nulls = parse_update_info(R"({"update_available":false,"latest_version":null,"size_bytes":null})");
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_FALSE(nulls->latest_version);
  EXPECT_FALSE(nulls->size_bytes);

  // Position 3 is latest_version, and the members beyond the end of a short array stay absent.
  auto short_array = parse_update_info(R"([true,null,"2.4.0"])");
  ASSERT_TRUE(short_array.ok()) << short_array.error();
  EXPECT_TRUE(short_array->update_available);
  EXPECT_EQ(short_array->latest_version, "2.4.0");
  EXPECT_FALSE(short_array->download_url);

  // Seven elements fill the whole record, the last being size_bytes. An eighth is refused in the
  // next test.
  auto seven = parse_update_info(R"([false,"a","b","c","d","e",7])");
  ASSERT_TRUE(seven.ok()) << seven.error();
  EXPECT_EQ(seven->size_bytes, 7u);
}

// One fault in a member refuses the whole body: a repeated member, a string in place of a boolean,
// a negative or fractional size. The empty array fails because its first position,
// update_available, is required, while the three-element array above passes.
TEST(ParseUpdateInfo, RefusedBodies) {
  const char* cases[] = {
      R"({"latest_version":"2.4.0"})",  // required member missing
      R"({"update_available":null})",   // null for the required one
      R"({"update_available":true,"latest_version":"a","latest_version":"b"})",
      R"({"update_available":"true"})",
      R"({"update_available":true,"size_bytes":-1})",
      R"({"update_available":true,"size_bytes":1.5})",
      R"({"update_available":true} x)",
      R"([])",
      R"([false,"a","b","c","d","e",7,8])",
      "<html>not json</html>",
      "",
  };
  for (const char* body : cases) EXPECT_FALSE(parse_update_info(body).ok()) << body;
}

TEST(CheckUpdateAnswer, DefaultsAndSizeInMebibytes) {
  // Left at its defaults: the answer then gives the program's own version for both version members
  // and null for the size.
  UpdateInfo info;
  EXPECT_EQ(
      to_compact(check_update_answer_json(info)),
      R"({"update_available":false,"current_version":"2.3.5","latest_version":"2.3.5","size_mb":null})");
  info.update_available = true;
  info.current_version = "2.3.4";
  info.latest_version = "2.4.0";
  // Bytes are divided by 1048576 and written as a floating-point number, so 52428800 gives 50.0
  // with its decimal kept. A known size of 0 gives 0.0, which differs from the null of an unknown
  // size.
  const std::pair<uint64_t, const char*> sizes[] = {
      {52428800, "50.0"}, {12345678, "11.77375602722168"}, {1048576, "1.0"}, {0, "0.0"}};
  for (const auto& [bytes, mb] : sizes) {
    info.size_bytes = bytes;
    EXPECT_EQ(to_compact(check_update_answer_json(info)),
              R"({"update_available":true,"current_version":"2.3.4","latest_version":"2.4.0","size_mb":)"s +
                  mb + "}");
  }
}

// The order matters: the installation's own platform name comes first and the plain linux one
// second.
TEST(UpdateCandidates, ConsoleInstallationsAskTwice) {
  EXPECT_EQ(update_candidates("linux_gui"), (std::vector<std::string>{"linux_gui", "linux"}));
  EXPECT_EQ(update_candidates("linux"), (std::vector<std::string>{"linux"}));
}

// The name is everything after the last slash, query and fragment included. An empty piece, "."
// and ".." cannot name a file and give the fixed name instead. Line feeds and NUL become
// underscores, but quotes and dollar signs stay, since update_script_text escapes them. The s
// suffix on the last address keeps its NUL from ending the text.
TEST(UpdatePackageName, LastPieceOfTheAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://srv/pkg/quorel_2.4.0_amd64.deb", "quorel_2.4.0_amd64.deb"},
      {"https://srv/get?file=a.deb#top", "get?file=a.deb#top"},
      {"https://srv/pkg/", "quorel-update"},
      {"no-slash-at-all", "no-slash-at-all"},
      {"https://srv/pkg/..", "quorel-update"},
      {"https://srv/.", "quorel-update"},
      {"https://srv/a$b\"c.deb", "a$b\"c.deb"},
      {"https://srv/a\nb\0c"s, "a_b_c"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(update_package_name(url), name) << url;
}

// Inside double quotes bash still acts on the dollar sign, the quote, the backtick and the
// backslash, so each of these in a path gets a backslash: p$k"g`\.deb becomes p\$k\"g\`\\.deb. The
// script's own variables must stay unescaped to be expanded.
TEST(UpdateScript, SeventeenLinesWithQuotedPaths) {
  const std::string text = update_script_text("/tmp/quorel_updateAb1/p$k\"g`\\.deb",
                                              "/tmp/quorel_updateAb1/quorel_config_backup.toml",
                                              "/tmp/quorel_updateAb1/quorel_update.sh");
  // The order of the lines counts: the configuration is copied away before dpkg runs and copied
  // back after it, and its copy is deleted only then. The script removes itself last.
  EXPECT_EQ(text,
            "#!/bin/bash\n"
            "sleep 3\n"
            "# Backup config\n"
            "cp /etc/quorel/config.toml \"/tmp/quorel_updateAb1/quorel_config_backup.toml\" 2>/dev/null\n"
            "# Install\n"
            "dpkg -i --force-overwrite \"/tmp/quorel_updateAb1/p\\$k\\\"g\\`\\\\.deb\"\n"
            "# Restore config\n"
            "cp \"/tmp/quorel_updateAb1/quorel_config_backup.toml\" /etc/quorel/config.toml 2>/dev/null\n"
            "rm -f \"/tmp/quorel_updateAb1/quorel_config_backup.toml\"\n"
            "# Relaunch UI as the original user\n"
            "ORIG_USER=$(logname 2>/dev/null || echo $SUDO_USER)\n"
            "if [ -n \"$ORIG_USER\" ]; then\n"
            "    su - \"$ORIG_USER\" -c \"nohup /opt/quorel/quorel-edr-gui &\" 2>/dev/null\n"
            "else\n"
            "    nohup /opt/quorel/quorel-edr-gui &\n"
            "fi\n"
            "rm -f \"/tmp/quorel_updateAb1/quorel_update.sh\"\n");
}

}  // namespace
}  // namespace quorel
