#include "common/host/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/host/parallel_for.hpp"

namespace quorel {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

struct Victim {
  int dir_fd;
  std::string name;
};

// Lists `dir`: its non-directories join `victims`, its sub-directories
// (opened relative to it, links never followed) join `subdirs`.
void list_level(DIR* dir, std::vector<Victim>& victims, std::vector<Dir>* subdirs) {
  for (const dirent* item = readdir(dir); item != nullptr; item = readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (item->d_type == DT_DIR) {
      if (subdirs == nullptr) continue;
      const int fd = openat(dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      DIR* sub = fdopendir(fd);
      if (sub == nullptr) {
        close(fd);
        continue;
      }
      subdirs->emplace_back(sub);
    } else if (item->d_type != DT_UNKNOWN) {
      victims.push_back({dirfd(dir), std::string(name)});
    }
  }
}

}  // namespace

void remove_tree(const std::filesystem::path& dir) {
  {
    // A link in place of the directory is removed, never followed.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Dir top(fd >= 0 ? fdopendir(fd) : nullptr);
    if (fd >= 0 && !top) close(fd);
    if (top) {
      std::vector<Dir> subdirs;
      std::vector<std::vector<Victim>> levels(1);
      list_level(top.get(), levels[0], &subdirs);
      for (const auto& sub : subdirs) list_level(sub.get(), levels.emplace_back(), nullptr);
      // The kernel removes one directory's entries one at a time (under the
      // directory's lock): taking the directories' files in turn keeps every
      // directory busy at once.
      std::vector<const Victim*> victims;
      for (size_t i = 0, added = 1; added > 0; ++i) {
        added = 0;
        for (const auto& level : levels) {
          if (i < level.size()) {
            victims.push_back(&level[i]);
            ++added;
          }
        }
      }
      parallel_for(victims.size(),
                   [&](size_t i) { (void)unlinkat(victims[i]->dir_fd, victims[i]->name.c_str(), 0); });
    }
  }
  // What is left: the emptied directories, deeper levels, entries of an
  // unknown type.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace quorel
