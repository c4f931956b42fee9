// The configuration readers on real files under a temporary root.
#include "common/config/config_readers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "common/config/admin_password.hpp"
#include "common/config/sender_config.hpp"
#include "common/text/sha256_hex.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

// Writes configuration texts under a temporary root and checks what the readers make of them
// through the paths from root.host(). On a missing or unreadable file the directory readers return
// the defaults held in HostPaths, read_sender_config returns an error, and the admin hash falls
// back to the settings file. The readers also choose differently among repeated keys: data_dir
// takes the first match in any section, the rule directories take the last in any section, and the
// sender and admin keys take the last within their own sections.
constexpr const char* kConfig = "etc/quorel/config.toml";
constexpr const char* kSettings = "opt/quorel/quorel-edr-gui.settings";

TEST(ConfigReaders, DefaultsWhenFileMissing) {
  TempRoot root;
  const HostPaths paths = root.host();
  EXPECT_EQ(data_dir_from_config(paths), paths.default_data_dir);
  const RulesDirs dirs = rules_dirs_from_config(paths);
  EXPECT_EQ(dirs.sigma, paths.default_sigma_dir);
  EXPECT_EQ(dirs.yara, paths.default_yara_dir);
  const auto sender = read_sender_config(paths);
  ASSERT_FALSE(sender.ok());
  EXPECT_TRUE(sender.error().starts_with("Cannot read config: No such file or directory")) << sender.error();
  EXPECT_FALSE(expected_admin_hash(paths).has_value());
}

TEST(ConfigReaders, DataDirFirstMatchingLineInAnySection) {
  TempRoot root;
  root.write(kConfig,
             "# data_dir = /commented\n"
             "data_dir\n"  // no "=": does not parse, does not decide
             "[collecte_logs]\n"
             "data_dir_old = /srv/a\n"
             "[agent]\n"
             "data_dir = /srv/b\n");
  // The commented line and the one without "=" are passed over, then data_dir_old matches because
  // the key is compared as a prefix. Its /srv/a ends the search before the exact data_dir under
  // [agent] is reached.
  EXPECT_EQ(data_dir_from_config(root.host()), "/srv/a");

  root.write(kConfig, "[agent]\n  data_dir = \"\"\ndata_dir = /srv/c\n");
  // A quoted empty value is still a value: it ends the search, so neither the default nor /srv/c
  // is returned. Leading blanks do not hide the key.
  EXPECT_EQ(data_dir_from_config(root.host()), "");
}

TEST(ConfigReaders, RulesDirsLastLineWins) {
  TempRoot root;
  root.write(kConfig,
             "[collecte_threats]\n"
             "sigma_rules_path = /r/one\n"
             "yara_rules_path = \"/r/yara\" # kept\n"
             "[other]\n"
             "sigma_rules_path = /r/two\n");
  const RulesDirs dirs = rules_dirs_from_config(root.host());
  EXPECT_EQ(dirs.sigma, "/r/two");
  EXPECT_EQ(dirs.yara, "/r/yara");
}

TEST(ConfigReaders, SenderConfigSectionsComparedWhole) {
  // A result of {"", "", true} is what remains when no line applies. The value true counts when
  // quoted or followed by a comment, but TRUE reads as false. A "#" inside quotes belongs to the
  // value, as k#1 shows.
  struct Case {
    std::string text;
    SenderConfig want;
  } cases[] = {
      {"[sender]\nserver_url = https://a\napi_key = \"k#1\"\nverify_tls = false\n",
       {"https://a", "k#1", false}},
      {"[sender]\r\nserver_url = https://a\r\napi_key = k\r\nverify_tls = false\r\n",
       {"https://a", "k", false}},
      {"[Sender]\nserver_url = https://a\n", {"", "", true}},
      {"[sender] # main\nserver_url = https://a\n", {"", "", true}},
      {"[ sender ]\nserver_url = https://a\n", {"", "", true}},
      {"[collecte_logs]\nserver_url = https://a\n", {"", "", true}},
      {"[sender]\nverify_tls = \"true\"\n", {"", "", true}},
      {"[sender]\nverify_tls = TRUE\n", {"", "", false}},
      {"[sender]\nverify_tls = true # c\n", {"", "", true}},
      // Every [sender] section is read; the last line wins.
      {"[sender]\napi_key = a\n[agent]\napi_key = x\n[sender]\napi_key = b\n", {"", "b", true}},
      {"[sender]\nserver_url\napi_key =\n", {"", "", true}},
  };
  TempRoot root;
  for (const auto& c : cases) {
    root.write(kConfig, c.text);
    const auto got = read_sender_config(root.host());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->server_url, c.want.server_url) << c.text;
    EXPECT_EQ(got->api_key, c.want.api_key) << c.text;
    EXPECT_EQ(got->verify_tls, c.want.verify_tls) << c.text;
  }
}

TEST(ConfigReaders, UnreadableAndHostileFiles) {
  TempRoot root;
  const HostPaths paths = root.host();
  // The two bad bytes sit in one value, yet the whole file is refused: the valid data_dir line
  // after them is not used either.
  const std::string not_utf8 = "[sender]\nserver_url = https://\xFF\xFE\ndata_dir = /x\n";
  // The length is given because the text holds NULs, at which a plain C string would end: 9 + 17 +
  // 17 = 43 bytes for the three lines.
  const std::string nul = std::string("[sender]\nserver_url = a\0b\ndata_dir = /n\0ul\n", 43);
  std::string binary;
  // 131 is odd, so each run of 256 steps gives every byte value once. The second byte is already
  // 0x83, which cannot start a UTF-8 character, so the text is invalid from there.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));

  root.write(kConfig, not_utf8);
  const auto sender = read_sender_config(paths);
  ASSERT_FALSE(sender.ok());
  EXPECT_TRUE(sender.error().starts_with("Cannot read config: ")) << sender.error();
  EXPECT_EQ(data_dir_from_config(paths), paths.default_data_dir);

  root.write(kConfig, binary);
  EXPECT_FALSE(read_sender_config(paths).ok());
  EXPECT_EQ(rules_dirs_from_config(paths).sigma, paths.default_sigma_dir);

  // NUL is valid UTF-8: the file reads, the NUL stays inside the value.
  root.write(kConfig, nul);
  ASSERT_TRUE(read_sender_config(paths).ok());
  EXPECT_EQ(read_sender_config(paths)->server_url, std::string("a\0b", 3));

  // A directory in the file's place is unreadable, not a crash.
  std::filesystem::remove(paths.config_file);
  std::filesystem::create_directories(paths.config_file);
  EXPECT_FALSE(read_sender_config(paths).ok());
  EXPECT_EQ(data_dir_from_config(paths), paths.default_data_dir);
  std::filesystem::remove(paths.config_file);

  // A FIFO without a writer, an endless device and a file past the bound
  // are refused at once, never waited on nor read to the end.
  const std::pair<std::function<void()>, std::string> kinds[] = {
      {[&] { ASSERT_EQ(mkfifo(paths.config_file.c_str(), 0644), 0); }, "Not a regular file"},
      {[&] { std::filesystem::create_symlink("/dev/zero", paths.config_file); }, "Not a regular file"},
      {[&] {
         // A readable [sender] section comes first, so the size alone is the reason for the
         // refusal; resize_file also needs an existing file.
         root.write(kConfig, "[sender]\napi_key = k\n");
         // 64 MiB + 1 = 67108865 bytes, with zeros after the written text.
         std::filesystem::resize_file(paths.config_file, (64u << 20) + 1);
       },
       "File too large (os error 27)"},
  };
  for (const auto& [make, error] : kinds) {
    make();
    alarm(30);  // a hang ends the test program instead of waiting forever
    EXPECT_EQ(read_sender_config(paths).error(), "Cannot read config: " + error);
    EXPECT_EQ(data_dir_from_config(paths), paths.default_data_dir);
    EXPECT_EQ(rules_dirs_from_config(paths).yara, paths.default_yara_dir);
    EXPECT_FALSE(expected_admin_hash(paths).has_value());
    // Cancels the pending alarm, which could otherwise end the program during a later test.
    alarm(0);
    std::filesystem::remove(paths.config_file);
  }
}

TEST(ConfigReaders, LargeFileAndLongLines) {
  TempRoot root;
  std::string text = "[sender]\napi_key = " + std::string(1 << 20, 'k') + "\n";
  // 2 + 98 characters and the newline make 101 bytes a line, so the loop stops less than 101 bytes
  // past 10 MiB, well below the size refused in the test above.
  const std::string filler = "# " + std::string(98, 'x') + "\n";
  while (text.size() < (10u << 20)) text += filler;
  // These keys come after all the filler, so finding them shows that the file was read to its end.
  // The data_dir line is taken though it stands in [sender].
  text += "server_url = https://end\ndata_dir = /late\n";
  root.write(kConfig, text);
  const auto sender = read_sender_config(root.host());
  ASSERT_TRUE(sender.ok());
  EXPECT_EQ(sender->api_key.size(), 1u << 20);
  EXPECT_EQ(sender->server_url, "https://end");
  EXPECT_EQ(data_dir_from_config(root.host()), "/late");
}

TEST(AdminPassword, ExpectedHashAndMatching) {
  const std::string good = sha256_hex("secret");
  std::string upper = good;
  // toupper needs a value in the unsigned char range, hence the inner cast. The same digest in
  // capitals must not match, as hashes are compared exactly.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string config;
    std::string settings;
    std::string password;
    bool matches;
  } cases[] = {
      {"[agent]\nadmin_password_hash = \"" + good + "\"\n", "", "secret", true},
      {"[agent]\nadmin_password_hash = " + good + " # c\n", "", "secret", true},
      {"[agent]\r\nadmin_password_hash = " + good + "\r\n", "", "secret", true},
      {"[agent]\nadmin_password_hash = " + good + "\n", "", "Secret", false},
      {"[agent]\nadmin_password_hash = " + upper + "\n", "", "secret", false},
      {"[agent]\nadmin_password_hash = \" " + good + "\"\n", "", "secret", false},
      // An empty stored hash matches nothing and hides the installation's default.
      {"[agent]\nadmin_password_hash = \"\"\n", "default_admin_password_hash = " + good + "\n", "secret",
       false},
      {"[agent]\nadmin_password_hash = \"\"\n", "", "", false},
      // The last line of the [agent] sections wins.
      {"[agent]\nadmin_password_hash = " + good + "\n[agent]\nadmin_password_hash = 00\n", "", "secret",
       false},
      {"[agent]\nadmin_password_hash = 00\n[agent]\nadmin_password_hash = " + good + "\n", "", "secret",
       true},
      // Outside [agent] the line is not read; the installation's default holds.
      {"[sender]\nadmin_password_hash = 00\n", "default_admin_password_hash = \"" + good + "\"\n", "secret",
       true},
      {"[agent] # c\nadmin_password_hash = " + good + "\n", "", "secret", false},
      {"", "", "", false},
      {"", "default_admin_password_hash = \"\"\n", "", false},
      {"", "", "secret", false},
  };
  for (const auto& c : cases) {
    // A new root for each case: a settings file left by an earlier case would otherwise supply a
    // default hash to a later one.
    TempRoot root;
    root.write(kConfig, c.config);
    if (!c.settings.empty()) root.write(kSettings, c.settings);
    EXPECT_EQ(admin_password_matches(root.host(), c.password), c.matches) << c.config << " | " << c.settings;
  }
}

TEST(AdminPassword, UnreadableConfigFallsBackToDefault) {
  TempRoot root;
  const std::string good = sha256_hex("pw");
  // The 0xFF byte makes the whole file unreadable, so the 00 hash before it does not hide the
  // default as it would in a readable file.
  root.write(kConfig, "[agent]\nadmin_password_hash = 00\n\xFF\n");
  root.write(kSettings, "default_server_url = \"https://srv\"\ndefault_admin_password_hash = " + good + "\n");
  EXPECT_EQ(expected_admin_hash(root.host()), good);
  EXPECT_TRUE(admin_password_matches(root.host(), "pw"));
}

}  // namespace
}  // namespace quorel
