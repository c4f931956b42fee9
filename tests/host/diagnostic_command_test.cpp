// The diagnostic report command against a temporary root: its sources beside
// the program, the journal's choice of files, and the host facts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <fstream>

#include "common/agent/diagnostic_sources.hpp"
#include "common/text/utf8.hpp"
#include "tests/host/command_call.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::ScopedEnvironment;
using testing::TempRoot;

// Builds small file trees under a temporary root, makes the diagnostic report from them and
// compares single lines or its whole tail. DiagnosticRoot gives the paths and writes logs with
// chosen modification times, because the journal picks and orders its files by time. The report is
// made anew on each call, so a test can change a file or an environment variable and ask again.
// Expected lines mostly carry a line feed at both ends, so a label with a longer or shorter value
// does not match.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Sets the entry's own modification time (a link's, not its target's).
void set_mtime(const std::filesystem::path& path, time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  // ASSERT_EQ leaves only this function when it fails; the calling test is marked as failed but
  // goes on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The members are initialised in the order they are declared, each from the one before: paths
// needs root, base needs paths and logs needs base. Reordering them would read a member that is
// not yet built.
struct DiagnosticRoot {
  TempRoot root;
  HostPaths paths = root.host();
  std::filesystem::path base = paths.program_dir;
  std::filesystem::path logs = base / "logs";

  std::string report() const { return collecter_diagnostic(paths); }
  // Writes a log file with the given modification time.
  void log(const std::string& name, const std::string& content, time_t mtime) const {
    root.write(logs / name, content);
    // The time is set after the write, since writing the content moves the modification time to
    // now.
    set_mtime(logs / name, mtime);
  }
};

TEST(DiagnosticCommand, ProgramDirectoryWithoutAgentFiles) {
  DiagnosticRoot r;
  CommandContext context;
  context.paths = r.paths;
  // Goes through the command by its name, while the other tests call collecter_diagnostic
  // directly; this one also covers that the name is known and that the reply is a plain JSON
  // string.
  const auto reply = testing::call_command("collecter_diagnostic", Json::object(), context);
  ASSERT_TRUE(reply.handled);
  ASSERT_TRUE(reply.success);
  ASSERT_TRUE(reply.value.is_string());
  const auto report = reply.text();
  EXPECT_TRUE(report.starts_with("=== POSTE ===\n")) << report;
  EXPECT_TRUE(contains(report, "\nCle d'API     : ABSENTE (agent muet)\n"));  // no configuration
  EXPECT_TRUE(contains(report, "\nPlateforme    : linux\n"));
  // Without a status file the note stands on the heading line itself and no body follows. Rule
  // directories that do not exist count as 0 and do not fail the report.
  EXPECT_TRUE(contains(report,
                       "\n\n=== TRANSMISSION === (statut indisponible)\n\n=== REGLES POSEES ===\n"
                       "Sigma : 0\nYARA  : 0\n"));
  EXPECT_TRUE(
      report.ends_with("=== JOURNAUX (fin des fichiers les plus recents) ===\n"
                       "(aucun journal accessible)\n"))
      << report;
}

TEST(DiagnosticCommand, HostFactsOfThisMachine) {
  DiagnosticRoot r;
  r.root.write(r.paths.machine_id, "3f2a9c1e7b4d4e0f8a6b5c2d1e0f9a8b\n");
  r.root.write(r.paths.sys_class_net / "eth0" / "address", "aa:bb:cc:dd:ee:ff\n");
  // An empty file is enough for linux_gui, as the content plays no part.
  r.root.write(r.paths.gui_program, "");
  // The host name and the kernel release come from the running machine and not from the temporary
  // root, so the expected text is read here at run time.
  std::ifstream in("/proc/sys/kernel/hostname");
  std::string host;
  std::getline(in, host);
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  const auto report = r.report();
  EXPECT_TRUE(contains(report, "\nNoyau         : " + std::string(names.release) + "\n")) << report;
  EXPECT_TRUE(contains(report, "\nPoste         : " + repair_utf8(host) +
                                   "\n"
                                   "Identifiant   : 3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B\n"
                                   "Adresse MAC   : AA:BB:CC:DD:EE:FF\n"))
      << report;
  EXPECT_TRUE(contains(report, "\nPlateforme    : linux_gui\n"));
}

TEST(DiagnosticCommand, DistributionFromOsReleaseThenLsbRelease) {
  struct Case {
    const char* os_release;  // nullptr: no file
    const char* lsb_release;
    const char* expected;
  };
  // Name and version fall back separately: in the second case NAME gives Ubuntu, VERSION_ID is
  // absent, so only 22.04 is taken from lsb-release and its "Other" is ignored. Quotes and
  // carriage returns are stripped. An os-release that is not UTF-8 is dropped whole, and a part
  // found in neither file becomes "?".
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", nullptr, "Debian GNU/Linux 12"},
      {"NAME=\"Ubuntu\"\nPRETTY_NAME=x\n", "DISTRIB_ID=Other\nDISTRIB_RELEASE=22.04\n", "Ubuntu 22.04"},
      {nullptr, "DISTRIB_ID=Ubuntu\r\nDISTRIB_RELEASE=\"24.04\"\r\n", "Ubuntu 24.04"},
      {"\xff\xfeNAME=bad\n", "DISTRIB_ID=Lsb\n", "Lsb ?"},  // os-release not UTF-8
      {nullptr, nullptr, "? ?"},
  };
  for (const auto& c : cases) {
    // A new root for each case, so that no release file of the case before is left to answer for a
    // missing one.
    DiagnosticRoot r;
    if (c.os_release) r.root.write(r.paths.os_release, c.os_release);
    if (c.lsb_release) r.root.write(r.paths.lsb_release, c.lsb_release);
    EXPECT_TRUE(contains(r.report(), "\nSysteme       : " + std::string(c.expected) + "\n")) << c.expected;
  }
}

TEST(DiagnosticCommand, UserFromUsernameThenUser) {
  DiagnosticRoot r;
  ScopedEnvironment env;
  env.set("USERNAME", "alice");
  env.set("USER", "bob");
  EXPECT_TRUE(contains(r.report(), "\nUtilisateur   : alice\n"));
  // A value that is not valid Unicode counts as unset, so USER is asked next and no repaired text
  // is shown.
  env.set("USERNAME", "\xff");  // not valid Unicode
  EXPECT_TRUE(contains(r.report(), "\nUtilisateur   : bob\n"));
  env.unset("USERNAME");
  EXPECT_TRUE(contains(r.report(), "\nUtilisateur   : bob\n"));
  env.unset("USER");
  EXPECT_TRUE(contains(r.report(), "\nUtilisateur   : ?\n"));
}

TEST(DiagnosticCommand, ApiKeyIsOnlySaidToBePresent) {
  DiagnosticRoot r;
  r.root.write(r.paths.config_file, "[sender]\napi_key = \"sk-live-7f3e91\"\n");
  const auto report = r.report();
  EXPECT_TRUE(contains(report, "\nCle d'API     : presente\n"));
  EXPECT_FALSE(contains(report, "sk-live")) << report;
  // Replaces the first configuration. An empty key counts as absent, and the filled api_key under
  // [other] must not be taken for the one under [sender].
  r.root.write(r.paths.config_file, "[sender]\napi_key = \"\"\n[other]\napi_key = \"x\"\n");
  EXPECT_TRUE(contains(r.report(), "\nCle d'API     : ABSENTE (agent muet)\n"));
}

TEST(DiagnosticCommand, StatusAndRulesBesideTheProgramNotWhereConfigured) {
  DiagnosticRoot r;
  // The word "configured" stands both in this directory's name and in the status file put there,
  // so the single search at the end of the test notices either of them in the report.
  const auto elsewhere = r.root.path() / "configured";
  r.root.write(r.paths.config_file, "[agent]\ndata_dir = \"" + elsewhere.string() +
                                        "\"\n[rules]\nyara_rules_path = \"" + elsewhere.string() + "\"\n");
  r.root.write(elsewhere / "sender_status.json", "{\"configured\":true}");
  r.root.write(elsewhere / "a.yar", "");
  // Copied as text, trimmed, never parsed.
  r.root.write(r.base / "data" / "sender_status.json", "\n  {not json at all\n\n");
  // Directory entries are counted whatever their kind: 10 .yar files and the metadata file make 11
  // for YARA, one .yml file and the nested directory make 2 for Sigma.
  for (int i = 0; i < 10; ++i) r.root.write(r.base / "rules/yara" / ("r" + std::to_string(i) + ".yar"), "");
  r.root.write(r.base / "rules/yara/yara_metadata.json", "{}");
  r.root.write(r.base / "rules/sigma/a.yml", "");
  std::filesystem::create_directories(r.base / "rules/sigma/nested");
  const auto report = r.report();
  EXPECT_TRUE(contains(report,
                       "\n\n=== TRANSMISSION ===\n{not json at all\n\n=== REGLES POSEES ===\n"
                       "Sigma : 2\nYARA  : 11\n"))
      << report;
  EXPECT_FALSE(contains(report, "configured"));
}

TEST(DiagnosticCommand, JournalOfTheFiveNewestEntriesNewestFirst) {
  DiagnosticRoot r;
  // Times run from 1001 to 1006, so f1 is the oldest of six and falls outside the five. Comparing
  // the whole tail below also proves that f1 is not shown.
  for (int i = 1; i <= 6; ++i)
    r.log("f" + std::to_string(i) + ".log", "entry " + std::to_string(i) + "\n", 1000 + i);
  const auto report = r.report();
  const auto journal = report.substr(report.find("=== JOURNAUX"));
  EXPECT_EQ(journal,
            "=== JOURNAUX (fin des fichiers les plus recents) ===\n"
            "\n--- f6.log (1 lignes au total) ---\nentry 6\n"
            "\n--- f5.log (1 lignes au total) ---\nentry 5\n"
            "\n--- f4.log (1 lignes au total) ---\nentry 4\n"
            "\n--- f3.log (1 lignes au total) ---\nentry 3\n"
            "\n--- f2.log (1 lignes au total) ---\nentry 2\n");
}

TEST(DiagnosticCommand, UnreadableEntriesAmongTheNewestStillCount) {
  // Newest first the entries are archive (1005), binary.log (1004), pipe.log (1003), the caf file
  // (1002), older.log (1001) and oldest.log (1000). The five are chosen before they are read, so
  // the first three use up places without giving any text, and oldest.log does not move up to
  // replace them.
  DiagnosticRoot r;
  r.log("oldest.log", "never shown\n", 1000);
  r.log("older.log", "shown\n", 1001);
  std::filesystem::create_directories(r.logs / "archive");
  set_mtime(r.logs / "archive", 1005);
  r.log("binary.log", "\xff\xfe\n", 1004);                    // not UTF-8
  ASSERT_EQ(mkfifo((r.logs / "pipe.log").c_str(), 0600), 0);  // must not hold the report
  set_mtime(r.logs / "pipe.log", 1003);
  // The lone E9 byte makes the name invalid UTF-8. The header then shows "?" for the whole name,
  // but the file is still opened by its real name and its content is shown.
  r.log(std::string("caf\xe9.log"), "named\n", 1002);
  const auto journal = r.report().substr(r.report().find("=== JOURNAUX"));
  EXPECT_EQ(journal,
            "=== JOURNAUX (fin des fichiers les plus recents) ===\n"
            "\n--- ? (1 lignes au total) ---\nnamed\n"
            "\n--- older.log (1 lignes au total) ---\nshown\n");
}

TEST(DiagnosticCommand, LinksAreDatedByThemselvesAndEmptyFilesShowTheirHeader) {
  DiagnosticRoot r;
  r.log("target.log", "", 1000);
  std::filesystem::create_symlink(r.logs / "target.log", r.logs / "link.log");
  // Only the link gets the time 2000, while its target stays at 1000. The link is therefore listed
  // first, although the content and line count shown for it are those of the target.
  set_mtime(r.logs / "link.log", 2000);
  const auto report = r.report();
  EXPECT_TRUE(
      report.ends_with("=== JOURNAUX (fin des fichiers les plus recents) ===\n"
                       "\n--- link.log (0 lignes au total) ---\n"
                       "\n--- target.log (0 lignes au total) ---\n"))
      << report;
}

TEST(DiagnosticCommand, NewestFileOverTheBoundEndsTheJournal) {
  DiagnosticRoot r;
  std::string big;
  // 150 lines of 1000 bytes make 150000 bytes, far over what the journal may hold, so this one
  // file uses up the room before older.log has its turn.
  for (int i = 0; i < 150; ++i) big += std::string(999, 'z') + "\n";
  r.log("older.log", "older\n", 1000);
  r.log("newest.log", big, 2000);
  const auto report = r.report();
  EXPECT_FALSE(contains(report, "older.log"));
  // 999 letters directly before the line feeds mean that the text ends with a full line; a cut
  // inside a line would leave a shorter run there.
  EXPECT_TRUE(report.ends_with(std::string(999, 'z') +
                               "\n\n[... tronque : envoyer les journaux complets sur demande ...]\n"));
  // Leaves some room above the journal's own bound for the sections that come before it.
  EXPECT_LT(report.size(), 42000u);
}

}  // namespace
}  // namespace quorel
