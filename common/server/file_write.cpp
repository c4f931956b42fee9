/*
 * Both entry points share one open, write and close sequence, which reports its first error as
 * text.
 */
#include "common/server/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/host/process.hpp"

namespace quorel {

Result<void> write_file_replacing(const std::filesystem::path& file, std::string_view bytes) {
  return write_file_at(AT_FDCWD, file.native(), bytes);
}

Result<void> write_file_at(int dir_fd, std::string_view name, std::string_view bytes) {
  // A path cut short at a NUL byte would name another file.
  if (name.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  const std::string path(name);
  const int fd = openat(dir_fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  size_t done = 0;
  // write may take fewer bytes than asked: if 60 of 100 go out, the next call starts at offset 60
  // with 40 left.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the write's error is saved first.
      const int e = errno;
      close(fd);
      return fail(os_error_text(e));
    }
    done += static_cast<size_t>(n);
  }
  // A delayed write error may surface only here.
  if (close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace quorel
