// The rules inventory on real directories.
#include "common/agent/rules_inventory.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;
using Names = std::vector<std::string>;

// An extension is the text after the last dot, compared with regard to case. So "x.YML",
// "z.yml.bak" and "yml" drop out, and ".yml" counts as a name without an extension, while "..yml"
// has the stem "." and is listed.
TEST(ListFilesWithExtensions, ExtensionsCaseAndOrder) {
  TempRoot root;
  const auto dir = root.path() / "sigma";
  for (const char* name : {"b.yaml", "a.yml", "C.yml", "notes.txt", ".yml", "x.YML", "a.b.yml", "x.", "yml",
                           "..yml", "z.yml.bak", "bad\xFF.yml"}) {
    root.write(dir / name, "x");
  }
  std::filesystem::create_directories(dir / "sub.yml");  // a directory with the extension is listed
  std::filesystem::create_directories(dir / "deeper");
  root.write(dir / "deeper" / "hidden.yml", "x");  // only the directory's own entries
  // The order is by byte: '.' comes before 'C', and capitals before small letters. "a.b.yml"
  // precedes "a.yml" because the two first differ at 'b' and 'y'. The byte FF, which is not valid
  // UTF-8, is answered as U+FFFD.
  EXPECT_EQ(list_files_with_extensions(dir, "yml", "yaml"),
            (Names{"..yml", "C.yml", "a.b.yml", "a.yml", "b.yaml", "bad\xEF\xBF\xBD.yml", "sub.yml"}));
  // An empty extension matches "x.", which ends in its dot, but not "yml", which has no dot at
  // all.
  EXPECT_EQ(list_files_with_extensions(dir, "", "txt"), (Names{"notes.txt", "x."}));
  EXPECT_EQ(list_files_with_extensions(root.path() / "missing", "yml", "yaml"), Names{});
  EXPECT_EQ(list_files_with_extensions(dir / "a.yml", "yml", "yaml"), Names{});  // not a directory
}

TEST(RulesInfo, CountsAndLists) {
  TempRoot root;
  const auto sigma = root.path() / "sigma";
  const auto yara = root.path() / "yara";
  for (const char* name : {"b.yaml", "a.yml", "C.yml", "notes.txt", ".yml", "x.YML"})
    root.write(sigma / name, "");
  root.write(yara / "r.yara", "");
  root.write(yara / "q.yar", "");
  root.write(yara / "q.yml", "");
  std::filesystem::create_directories(yara / "old.yar");
  // "q.yml" is not counted among the YARA files, while the directory "old.yar" is, which makes
  // three.
  EXPECT_EQ(to_compact(rules_info(sigma, yara)),
            R"({"sigma_count":3,"yara_count":3,"sigma_files":["C.yml","a.yml","b.yaml"],)"
            R"("yara_files":["old.yar","q.yar","r.yara"]})");
  // Missing directories give zero counts and empty arrays, not null or an error.
  EXPECT_EQ(to_compact(rules_info(root.path() / "none", root.path() / "none")),
            R"({"sigma_count":0,"yara_count":0,"sigma_files":[],"yara_files":[]})");
}

}  // namespace
}  // namespace quorel
