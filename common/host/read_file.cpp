#include "common/host/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/host/process.hpp"

namespace quorel {
namespace {

// Appends what the descriptor gives until its end, or until more than
// `max_bytes` have come; closes it. The system's error text on failure.
Result<std::string> read_to_end(int fd, size_t max_bytes) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
      if (bytes.size() > max_bytes) {
        close(fd);
        return fail(os_error_text(EFBIG));
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int e = errno;
      close(fd);
      return fail(os_error_text(e));
    }
  }
  close(fd);
  return bytes;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  return read_to_end(fd, std::string().max_size());
}

Result<RegularFile> open_regular_file(const std::filesystem::path& file) {
  // O_NONBLOCK keeps open() from waiting for a writer on a FIFO; it changes
  // nothing for a regular file, the only kind that is kept.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return fail(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : "Not a regular file");
  }
  return RegularFile{fd, static_cast<uint64_t>(st.st_size)};
}

Result<std::string> read_regular_file(const std::filesystem::path& file, size_t max_bytes) {
  auto opened = open_regular_file(file);
  if (!opened) return std::move(opened).take_error();
  return read_to_end(opened->fd, max_bytes);
}

}  // namespace quorel
