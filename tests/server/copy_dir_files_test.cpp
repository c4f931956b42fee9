// Copying a staging directory's files into a rule directory.
#include "common/server/copy_dir_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_root.hpp"
#include "tests/support/unwritable.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(CopyDirFiles, RegularFilesAndLinkedFilesOnlyIntoACreatedDestination) {
  TempRoot root;
  const fs::path src = root.path() / "src";
  root.write(src / "a.yml", "new a");
  root.write(src / "sub/inner.yml", "not copied");
  root.write(root.path() / "outside.yml", "through a link");
  // A link to a regular file counts as that file, while a link to nothing is skipped.
  fs::create_symlink(root.path() / "outside.yml", src / "linked.yml");
  fs::create_symlink(root.path() / "missing", src / "dangling.yml");
  // Opening a pipe for reading normally blocks until a writer appears, so a copy that did not skip
  // it would hang here.
  mkfifo((src / "pipe").c_str(), 0600);
  const fs::path dst = root.path() / "deep/er/dst";
  // The longer old text would leave its tail behind if the file were overwritten without being
  // truncated.
  root.write(dst / "a.yml", "old a, longer than the new one");
  root.write(dst / "kept.yml", "kept");

  // Skipped entries do not count as failures.
  EXPECT_TRUE(copy_dir_files(src, dst));
  EXPECT_EQ(TempRoot::read(dst / "a.yml"), "new a");
  EXPECT_EQ(TempRoot::read(dst / "linked.yml"), "through a link");
  EXPECT_FALSE(fs::is_symlink(dst / "linked.yml"));
  EXPECT_EQ(TempRoot::read(dst / "kept.yml"), "kept");
  for (const char* absent : {"sub", "dangling.yml", "pipe"}) EXPECT_FALSE(fs::exists(dst / absent)) << absent;
}

TEST(CopyDirFiles, MissingSourceIsTrueAndAFailedCopyIsFalse) {
  TempRoot root;
  // With no source there is nothing to copy, yet the destination is still created.
  EXPECT_TRUE(copy_dir_files(root.path() / "none", root.path() / "dst"));
  EXPECT_TRUE(fs::is_directory(root.path() / "dst"));

  root.write(root.path() / "src/one.yml", "1");
  const fs::path dst = root.path() / "locked";
  fs::create_directories(dst);
  testing::Unwritable guard(dst);
  // If the directory still accepted writes, the expectations below would prove nothing, so the
  // test stops here.
  ASSERT_TRUE(guard.ok());
  EXPECT_FALSE(copy_dir_files(root.path() / "src", dst));
  EXPECT_FALSE(fs::exists(dst / "one.yml"));
}

}  // namespace
}  // namespace quorel
