// Removing a staging tree: every level, and never through a link.
#include "common/host/remove_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(RemoveTree, EveryLevelGoesAndLinkedPlacesStay) {
  TempRoot root;
  const fs::path outside = root.path() / "outside";
  root.write(outside / "keep.txt", "kept");
  const fs::path tree = root.path() / "stage";
  for (const char* sub : {"sigma", "yara"}) {
    for (int i = 0; i < 400; ++i) root.write(tree / sub / ("f" + std::to_string(i)), "x");
  }
  root.write(tree / "top.txt", "x");
  root.write(tree / "sigma/deeper/still/file", "x");
  mkfifo((tree / "yara/pipe").c_str(), 0600);
  fs::create_symlink(outside, tree / "link-to-dir");
  fs::create_symlink(outside / "keep.txt", tree / "sigma/link-to-file");

  remove_tree(tree);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(TempRoot::read(outside / "keep.txt"), "kept");

  // A link in place of the tree: the link goes, what it names stays.
  fs::create_symlink(outside, root.path() / "stage-link");
  remove_tree(root.path() / "stage-link");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root.path() / "stage-link")));
  EXPECT_EQ(TempRoot::read(outside / "keep.txt"), "kept");
  // Nothing to remove is no failure.
  remove_tree(root.path() / "none");
}

}  // namespace
}  // namespace quorel
