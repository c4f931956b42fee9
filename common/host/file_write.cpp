/*
 * Writes go through one helper, which opens a file relative to a directory descriptor and loops
 * until no byte is left; the public functions differ in the open flags and the mode they pass. The
 * target is written in place, so a failure midway leaves a shorter file behind.
 */
#include "common/host/file_write.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/host/process.hpp"

namespace quorel {
namespace {

Result<void> write_to(int dir_fd, std::string_view name, std::string_view bytes, int flags, mode_t mode) {
  // A path cut short at a NUL byte would name another file.
  if (name.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  const std::string path(name);
  const int fd = openat(dir_fd, path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return fail(os_error_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, so the cause of the failed write is kept first.
      const int e = errno;
      close(fd);
      return fail(os_error_text(e));
    }
    // A write may take fewer bytes than asked; the next turn goes on from there.
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace

Result<void> write_file_replacing(const std::filesystem::path& file, std::string_view bytes) {
  return write_to(AT_FDCWD, file.native(), bytes, O_TRUNC, 0666);
}

Result<void> write_file_at(int dir_fd, std::string_view name, std::string_view bytes) {
  return write_to(dir_fd, name, bytes, O_TRUNC, 0666);
}

Result<void> write_new_private_file(const std::filesystem::path& file, std::string_view bytes) {
  return write_to(AT_FDCWD, file.native(), bytes, O_EXCL | O_NOFOLLOW, 0600);
}

Result<std::filesystem::path> make_private_dir(const std::filesystem::path& parent, std::string_view prefix) {
  // mkdtemp replaces the six X in place, so it needs a writable string.
  std::string name = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(name.data()) == nullptr) return fail(os_error_text(errno));
  return std::filesystem::path(name);
}

}  // namespace quorel
