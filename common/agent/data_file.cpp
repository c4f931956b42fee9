/*
 * Wraps a read-only descriptor whose owner closes it, and takes stamps that tell whether a file
 * changed. DataFile::open gets the descriptor and size from open_regular_file; the size stays as
 * it was then, while a stamp asks the system afresh. Reads either advance the shared file position
 * or, with read_at, leave it alone.
 */
#include "common/agent/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/host/process.hpp"
#include "common/host/read_file.hpp"

namespace quorel {

Result<DataFile> DataFile::open(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::move(opened).take_error();
  return DataFile(opened->fd, opened->size);
}

namespace {

FileStamp stamp_from(const struct stat& st) {
  // Seconds and nanoseconds are joined into one integer so that stamps compare directly: 2 s and 5
  // ns give 2000000005.
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

}  // namespace

std::optional<FileStamp> DataFile::stamp() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::nullopt;
  return stamp_from(st);
}

DataFile::~DataFile() {
  // A moved-from object holds -1, so the descriptor is closed once, by its last owner.
  if (fd_ >= 0) ::close(fd_);
}

void DataFile::expect_sequential() const { posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

Result<void> DataFile::seek(uint64_t offset) const {
  // An offset above INT64_MAX does not fit the signed off_t. It is refused before lseek runs, so
  // errno is not set and EINVAL is given instead.
  if (offset > static_cast<uint64_t>(INT64_MAX) || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return fail(os_error_text(offset > static_cast<uint64_t>(INT64_MAX) ? EINVAL : errno));
  }
  return {};
}

Result<size_t> DataFile::read(char* buffer, size_t length) const {
  while (true) {
    const ssize_t n = ::read(fd_, buffer, length);
    // The result may be smaller than the length asked for; only 0 marks the end of the file. A
    // call interrupted by a signal is repeated.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<size_t> DataFile::read_at(char* buffer, size_t length, uint64_t offset) const {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return fail(os_error_text(EINVAL));
  while (true) {
    const ssize_t n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

std::optional<uint64_t> file_size_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<FileStamp> file_stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_from(st);
}

}  // namespace quorel
