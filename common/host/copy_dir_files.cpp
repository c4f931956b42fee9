#include "common/host/copy_dir_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "common/host/parallel_for.hpp"

namespace quorel {
namespace {

struct Entry {
  std::string name;
  unsigned char type;  // d_type of the listing
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and tells whether the system reported an error on close.
  bool close_ok() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

enum class Copied { skipped, copied, failed };

// Read and write through a buffer: for small rule files, measured as fast as
// the kernel's own copy (copy_file_range) on tmpfs, and it works everywhere.
// The number of bytes copied, or -1.
off_t copy_bytes(int in, int out) {
  char buffer[65536];
  off_t total = 0;
  for (;;) {
    const ssize_t r = read(in, buffer, sizeof buffer);
    if (r == 0) return total;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    total += r;
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(r - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += w;
    }
  }
}

// One entry of the source: skipped unless it is (or links to) a regular
// file; copied like std::filesystem::copy_file with overwrite_existing: the
// destination (a link followed) must be a regular file or absent, takes the
// source's permission bits and the whole content.
Copied copy_entry(int src_dir, int dst_dir, const Entry& entry) {
  const char* name = entry.name.c_str();
  struct stat source {};
  // O_NONBLOCK: a pipe or device put in place since the listing must never
  // block the open; it is skipped on its type.
  constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int in_fd = -1;
  if (entry.type == DT_REG) {
    in_fd = openat(src_dir, name, kReadFlags);
    if (in_fd < 0) {
      // A regular file that cannot be opened is a failed copy; anything
      // that is gone or no longer a regular file is skipped.
      return fstatat(src_dir, name, &source, 0) == 0 && S_ISREG(source.st_mode) ? Copied::failed
                                                                                : Copied::skipped;
    }
  } else if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
    if (fstatat(src_dir, name, &source, 0) != 0 || !S_ISREG(source.st_mode)) return Copied::skipped;
    in_fd = openat(src_dir, name, kReadFlags);
    if (in_fd < 0) return Copied::failed;
  } else {
    return Copied::skipped;
  }
  Fd in(in_fd);
  if (fstat(in.get(), &source) != 0) return Copied::failed;
  if (!S_ISREG(source.st_mode)) return Copied::skipped;
  if (dst_dir < 0) return Copied::failed;

  // The old content is written over from the start and cut to the new
  // length afterwards, not truncated at the open: ext4 writes out a file
  // that was truncated to nothing and rewritten as soon as it is closed,
  // which makes replacing thousands of rule files take seconds instead of
  // milliseconds. The file ends with the same bytes either way.
  Fd out(openat(dst_dir, name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, S_IWUSR));
  if (out.get() < 0) return Copied::failed;
  struct stat target {};
  if (fstat(out.get(), &target) != 0 || !S_ISREG(target.st_mode)) return Copied::failed;
  const mode_t permissions = source.st_mode & 07777;
  if ((target.st_mode & 07777) != permissions && fchmod(out.get(), permissions) != 0) return Copied::failed;
  const off_t copied = copy_bytes(in.get(), out.get());
  if (copied < 0 || ftruncate(out.get(), copied) != 0) return Copied::failed;
  return out.close_ok() ? Copied::copied : Copied::failed;
}

}  // namespace

bool copy_dir_files(const std::filesystem::path& source, const std::filesystem::path& destination) {
  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  DIR* listing = opendir(source.c_str());
  if (listing == nullptr) return true;
  // The whole listing first (an error while listing ends it, as the end of
  // the directory would), then the copies.
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* item = readdir(listing);
    if (item == nullptr) break;
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), item->d_type});
  }
  Fd destination_dir(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

  // The copies run on several threads. After the first failure no further
  // entry is started; copies already under way on other threads finish.
  std::atomic<bool> failed{false};
  parallel_for(entries.size(), [&](size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    if (copy_entry(dirfd(listing), destination_dir.get(), entries[i]) == Copied::failed) failed = true;
  });
  closedir(listing);
  return !failed;
}

}  // namespace quorel
