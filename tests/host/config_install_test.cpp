// Installing the configuration: the direct write, the pkexec copy from a
// private temporary file, and what is left behind when something fails.
#include "common/config/config_install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "tests/support/temp_root.hpp"
#include "tests/support/unwritable.hpp"

namespace quorel {
namespace {

using testing::TempRoot;
using testing::Unwritable;

// pkexec runs its arguments; cp records what it was given (arguments, the
// source's mode and content) and then copies like cp run as root would.
struct PrivilegedCopy {
  explicit PrivilegedCopy(const TempRoot& root, std::string_view pkexec = "exec \"$@\"\n")
      : log(root.path() / "cp.args"), mode(root.path() / "cp.mode"), seen(root.path() / "cp.seen") {
    root.stand_in("pkexec", pkexec);
    // Arguments are logged one per line, so a test can split source from target. Mode and content
    // are recorded during the call because the temporary file is gone afterwards. chattr -i and
    // chmod u+w lift the write protection that would otherwise stop the copy, as root would not be
    // stopped by a file mode.
    root.stand_in("cp", "printf '%s\\n' \"$@\" > '" + log.string() + "'\n" + "stat -c %a \"$1\" > '" +
                            mode.string() + "'\n" + "cat \"$1\" > '" + seen.string() + "'\n" +
                            "chattr -i \"$2\" 2>/dev/null; chmod u+w \"$2\"\n"
                            "cat \"$1\" > \"$2\"\n");
  }
  std::filesystem::path log, mode, seen;
};

// Files may not grow past `bytes` while this lives (writes beyond fail with
// EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, since its default action would end the
  // process. Just the soft limit changes: with the hard limit left alone, the destructor can raise
  // it again without privileges. The limit covers the whole process, so keep the scope small.
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    // The limit goes back up before the signal gets its default action again, the reverse of the
    // constructor.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit old_{};
};

// A temporary directory that does not exist gives an empty list, because the error goes into ec
// instead of being thrown.
std::vector<std::filesystem::path> temp_files(const HostPaths& paths) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(paths.tmp_dir, ec)) out.push_back(e.path());
  return out;
}

// A root whose configuration holds `former` and refuses direct writes.
struct ReadOnlyConfig {
  // The file is written before the guard makes it refuse writes. Without with_tmp the temporary
  // directory is missing, so the fallback cannot create its file.
  explicit ReadOnlyConfig(std::string_view former, bool with_tmp = true) {
    if (with_tmp) std::filesystem::create_directories(paths.tmp_dir);
    root.write(paths.config_file, former);
    guard.emplace(paths.config_file);
  }
  // Declaration order matters: paths is built from root, and guard, declared last, is destroyed
  // first, while the file it protects still exists.
  TempRoot root;
  HostPaths paths = root.host();
  std::optional<Unwritable> guard;
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. Inside a loop it therefore ends the whole test, not one pass.
#define SKIP_UNLESS_UNWRITABLE(setup) \
  if (!(setup).guard->ok()) GTEST_SKIP() << "cannot make a file unwritable here"

TEST(WriteConfigPrivileged, DirectWriteNeedsNoDialog) {
  TempRoot root;
  const HostPaths paths = root.host();
  std::filesystem::create_directories(paths.tmp_dir);
  // 5000 bytes replaced by six: a write that did not cut the file to its new length would leave
  // old bytes behind.
  root.write(paths.config_file, std::string(5000, 'o'));
  PrivilegedCopy copy(root);
  ASSERT_TRUE(write_config_privileged(paths, "short\n", ConfigWriter::save_config_fields).ok());
  EXPECT_EQ(TempRoot::read(paths.config_file), "short\n");
  EXPECT_FALSE(std::filesystem::exists(copy.log));
  EXPECT_TRUE(temp_files(paths).empty());

  std::filesystem::remove(paths.config_file);
  // The file is missing and the text is empty, so there is not a byte to write, but the file must
  // still be created.
  ASSERT_TRUE(write_config_privileged(paths, "", ConfigWriter::save_config).ok());
  EXPECT_TRUE(std::filesystem::exists(paths.config_file));
  EXPECT_EQ(TempRoot::read(paths.config_file), "");
}

TEST(WriteConfigPrivileged, FallsBackToPkexecCopyFromPrivateTemp) {
  struct Case {
    ConfigWriter writer;
    std::string prefix;
  } cases[] = {
      {ConfigWriter::save_config, "quorel_config_temp"},
      {ConfigWriter::save_config_fields, "quorel_config_form"},
      {ConfigWriter::set_active_response, "quorel_ar_config"},
  };
  for (const auto& c : cases) {
    ReadOnlyConfig setup("old\n");
    SKIP_UNLESS_UNWRITABLE(setup);
    const auto& paths = setup.paths;
    PrivilegedCopy copy(setup.root);
    const std::string text = "[sender]\napi_key = \"secret\"\n";
    const auto r = write_config_privileged(paths, text, c.writer);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto args = TempRoot::read(copy.log);
    const auto lf = args.find('\n');
    // The first logged line is the source of the copy and the rest must be the target, with no
    // further argument.
    const std::string temp = args.substr(0, lf);
    EXPECT_EQ(args.substr(lf + 1), paths.config_file.string() + "\n");
    const std::string name = std::filesystem::path(temp).filename().string();
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), paths.tmp_dir);
    EXPECT_TRUE(name.starts_with(c.prefix)) << name;
    EXPECT_TRUE(name.ends_with(".toml")) << name;
    // Six characters stand between the prefix and the five of ".toml". For quorel_config_temp that
    // makes 18 + 6 + 5 = 29.
    EXPECT_EQ(name.size(), c.prefix.size() + 6 + 5) << name;
    // The text holds an API key, so the temporary file may be readable and writable by its owner
    // alone.
    EXPECT_EQ(TempRoot::read(copy.mode), "600\n");
    EXPECT_EQ(TempRoot::read(copy.seen), text);
    EXPECT_EQ(TempRoot::read(paths.config_file), text);
    EXPECT_TRUE(temp_files(paths).empty()) << "temporary file left behind";
  }
}

TEST(WriteConfigPrivileged, CancelledDialogLeavesFileAndNoTemp) {
  for (const auto writer :
       {ConfigWriter::save_config, ConfigWriter::save_config_fields, ConfigWriter::set_active_response}) {
    ReadOnlyConfig setup("old = 1\n");
    SKIP_UNLESS_UNWRITABLE(setup);
    const auto& paths = setup.paths;
    // pkexec exits with 126 when the user dismisses the dialog. The expected error is its message
    // with a space in front and without the final newline.
    setup.root.stand_in("pkexec",
                        "echo 'Error executing command as another user: Request dismissed' >&2; exit 126\n");
    const auto r = write_config_privileged(paths, "new = 2\n", writer);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), " Error executing command as another user: Request dismissed");
    EXPECT_EQ(TempRoot::read(paths.config_file), "old = 1\n");
    EXPECT_TRUE(temp_files(paths).empty()) << "temporary file with the configuration left behind";
  }
}

// The direct write is refused and the directory for the temporary file is missing, so the call
// must stop there. The wording depends on the writer, and the empty cp log shows that no copy was
// tried with a source that does not exist.
TEST(WriteConfigPrivileged, TempFileThatCannotBeCreated) {
  struct Case {
    ConfigWriter writer;
    std::string text;
  } cases[] = {
      {ConfigWriter::save_config, "Echec ecriture temp: No such file or directory (os error 2)"},
      {ConfigWriter::save_config_fields, "Temp write failed: No such file or directory (os error 2)"},
      {ConfigWriter::set_active_response, "Temp write failed: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    ReadOnlyConfig setup("old\n", /*with_tmp=*/false);
    SKIP_UNLESS_UNWRITABLE(setup);
    const auto& paths = setup.paths;
    PrivilegedCopy copy(setup.root);
    const auto r = write_config_privileged(paths, "new\n", c.writer);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_FALSE(std::filesystem::exists(copy.log));
    EXPECT_EQ(TempRoot::read(paths.config_file), "old\n");
  }
}

// The new text has 200 bytes and the limit is 64, so the direct write fails after it has begun to
// overwrite the file. The former text has 25 bytes and can be put back under the same limit. The
// reported error is that of the temporary file, the fallback tried second.
TEST(WriteConfigPrivileged, DirectWriteFailingPartWayRestoresTheFile) {
  TempRoot root;
  const HostPaths paths = root.host();
  std::filesystem::create_directories(paths.tmp_dir);
  const std::string former = "[sender]\napi_key = \"old\"\n";
  root.write(paths.config_file, former);
  PrivilegedCopy copy(root);
  // Files may not grow past 64 bytes: the direct write stops part-way, and so
  // does the temporary file.
  const auto r = [&] {
    // Lives until the lambda returns, so the checks below run without the limit.
    FileSizeLimit limit(64);
    return write_config_privileged(paths, std::string(200, 'n'), ConfigWriter::save_config_fields);
  }();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Temp write failed: File too large (os error 27)");
  EXPECT_EQ(TempRoot::read(paths.config_file), former);
  EXPECT_TRUE(temp_files(paths).empty());
  EXPECT_FALSE(std::filesystem::exists(copy.log));
}

TEST(WriteFileInPlace, OnlyRegularFilesAreWritten) {
  TempRoot root;
  const auto fifo = root.path() / "fifo.toml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto zero = root.path() / "zero.toml";
  std::filesystem::create_symlink("/dev/zero", zero);
  // Opening a FIFO for writing can wait for a reader without end, so a hang ends the program after
  // 30 seconds.
  alarm(30);  // neither may wait nor read without end
  EXPECT_FALSE(write_file_in_place(fifo, "text\n"));
  EXPECT_FALSE(write_file_in_place(zero, "text\n"));
  EXPECT_FALSE(write_file_in_place(root.path(), "text\n"));
  alarm(0);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(WriteFileInPlace, NewFileRemovedWhenWriteFails) {
  TempRoot root;
  const auto file = root.path() / "new.toml";
  const bool ok = [&] {
    // The text has 21 bytes, so the write stops after 8. There was no earlier content to restore,
    // and the file must be removed instead of being left with a part of the text.
    FileSizeLimit limit(8);
    return write_file_in_place(file, "more than eight bytes");
  }();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quorel
