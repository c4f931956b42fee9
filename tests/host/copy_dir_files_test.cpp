// Copying a staging directory's files into a rule directory.
#include "common/host/copy_dir_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "tests/support/temp_root.hpp"
#include "tests/support/unwritable.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Builds source trees under a temporary root, runs copy_dir_files and inspects the destination.
// The copy takes the first level only: regular files, and links to them as regular files with the
// target's content, while subdirectories, dangling links and pipes are left out without making it
// fail. Destination files of the same name are replaced and others stay. The result is false when
// a file cannot be written, and a missing source counts as nothing to copy.
TEST(CopyDirFiles, RegularFilesAndLinkedFilesOnlyIntoACreatedDestination) {
  TempRoot root;
  const fs::path src = root.path() / "src";
  root.write(src / "a.yml", "new a");
  root.write(src / "sub/inner.yml", "not copied");
  root.write(root.path() / "outside.yml", "through a link");
  fs::create_symlink(root.path() / "outside.yml", src / "linked.yml");
  fs::create_symlink(root.path() / "missing", src / "dangling.yml");
  mkfifo((src / "pipe").c_str(), 0600);
  const fs::path dst = root.path() / "deep/er/dst";
  // Longer than the new text, so a copy that did not truncate would leave the old tail behind.
  root.write(dst / "a.yml", "old a, longer than the new one");
  root.write(dst / "kept.yml", "kept");

  EXPECT_TRUE(copy_dir_files(src, dst));
  EXPECT_EQ(TempRoot::read(dst / "a.yml"), "new a");
  EXPECT_EQ(TempRoot::read(dst / "linked.yml"), "through a link");
  EXPECT_FALSE(fs::is_symlink(dst / "linked.yml"));
  EXPECT_EQ(TempRoot::read(dst / "kept.yml"), "kept");
  for (const char* absent : {"sub", "dangling.yml", "pipe"}) EXPECT_FALSE(fs::exists(dst / absent)) << absent;
}

TEST(CopyDirFiles, MissingSourceIsTrueAndAFailedCopyIsFalse) {
  TempRoot root;
  EXPECT_TRUE(copy_dir_files(root.path() / "none", root.path() / "dst"));
  // The destination is created even when there is nothing to copy.
  EXPECT_TRUE(fs::is_directory(root.path() / "dst"));

  root.write(root.path() / "src/one.yml", "1");
  const fs::path dst = root.path() / "locked";
  fs::create_directories(dst);
  testing::Unwritable guard(dst);
  // If the directory could not be made unwritable, the copy would have no reason to fail and the
  // checks below would prove nothing.
  ASSERT_TRUE(guard.ok());
  EXPECT_FALSE(copy_dir_files(root.path() / "src", dst));
  EXPECT_FALSE(fs::exists(dst / "one.yml"));
}

TEST(CopyDirFiles, ManyFilesWithTheirPermissionsAndOnlyTheRegularOnes) {
  // Enough entries to spread the copies over threads, the others among them.
  TempRoot root;
  const fs::path src = root.path() / "src";
  const fs::path dst = root.path() / "dst";
  std::set<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "r" + std::to_string(i) + ".yml";
    root.write(src / name, "rule " + std::to_string(i));
    expected.insert(name);
    // True for 0, 100 and so on up to 500, so six links, six directories and six pipes join the
    // 600 files: 618 entries, of which 606 are expected in the destination.
    if (i % 100 == 0) {
      fs::create_symlink(src / name, src / ("l" + name));
      expected.insert("l" + name);
      fs::create_directories(src / ("d" + name));
      mkfifo((src / ("p" + std::to_string(i))).c_str(), 0600);
    }
  }
  chmod((src / "r5.yml").c_str(), 0640);
  // An existing file takes the source's permissions, as well as its text.
  root.write(dst / "r6.yml", "older and longer text");
  chmod((dst / "r6.yml").c_str(), 0600);
  // 0604 differs from the 0600 set on the old file, so the mode checked below can only come from
  // the source.
  chmod((src / "r6.yml").c_str(), 0604);

  EXPECT_TRUE(copy_dir_files(src, dst));
  std::set<std::string> copied;
  for (const auto& e : fs::directory_iterator(dst)) {
    // is_regular_file follows links, so the second condition is needed to tell a copied link from
    // a copied file.
    EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
    copied.insert(e.path().filename().string());
  }
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(TempRoot::read(dst / "r599.yml"), "rule 599");
  EXPECT_EQ(TempRoot::read(dst / "lr300.yml"), "rule 300");
  EXPECT_EQ(TempRoot::read(dst / "r6.yml"), "rule 6");
  EXPECT_EQ(fs::status(dst / "r5.yml").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dst / "r6.yml").permissions(), fs::perms(0604));

  // A destination entry that is no regular file makes the copy fail.
  fs::create_directories(root.path() / "dst2/r42.yml");
  EXPECT_FALSE(copy_dir_files(src, root.path() / "dst2"));
  // A pipe there, with no reader, neither blocks the copy nor is written.
  fs::create_directories(root.path() / "dst3");
  mkfifo((root.path() / "dst3/r43.yml").c_str(), 0600);
  EXPECT_FALSE(copy_dir_files(src, root.path() / "dst3"));
}

}  // namespace
}  // namespace quorel
