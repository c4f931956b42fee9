#pragma once
// Makes a file or directory refuse writes from this process, root included:
// the write bits removed, and the immutable attribute set when running as
// root. Undone when the guard goes, so that the temporary root can be removed.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quorel::testing {

class Unwritable {
 public:
  explicit Unwritable(std::filesystem::path path) : path_(std::move(path)) {
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
    chmod(path_.c_str(), mode_ & ~0222u);
    if (geteuid() == 0) ok_ = set_immutable(true);
  }
  ~Unwritable() {
    if (geteuid() == 0) set_immutable(false);
    chmod(path_.c_str(), mode_);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  // False when the attribute could not be set (writes may then succeed).
  bool ok() const { return ok_; }

 private:
  bool set_immutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }
  std::filesystem::path path_;
  mode_t mode_ = 0755;
  bool ok_ = true;
};

}  // namespace quorel::testing
