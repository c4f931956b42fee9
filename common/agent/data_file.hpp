#pragma once
// A data file of the agent opened for reading. Only regular files are
// opened, and never in a way that can wait: a FIFO or a device put in the
// place of a data file is refused instead of blocking the window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/core/result.hpp"

namespace quorel {

// What tells one state of a file from another without reading it: the file
// itself (device and inode), its size and its change times.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

class DataFile {
 public:
  static Result<DataFile> open(const std::filesystem::path& path);

  DataFile(DataFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  DataFile& operator=(DataFile&&) = delete;
  DataFile(const DataFile&) = delete;
  ~DataFile();

  // The size in bytes when the file was opened.
  uint64_t size() const { return size_; }

  // The file's stamp now; nothing when it cannot be read.
  std::optional<FileStamp> stamp() const;

  // Tells the kernel the file is read once from start to end.
  void expect_sequential() const;

  // Positions the file; fails with the system's error text.
  Result<void> seek(uint64_t offset) const;

  // Reads up to `length` bytes into `buffer`: the number read, 0 at the end
  // of the file, or the system's error text.
  Result<size_t> read(char* buffer, size_t length) const;

  // Reads up to `length` bytes at `offset` without moving the position:
  // the number read (0 at the end of the file) or the system's error text.
  Result<size_t> read_at(char* buffer, size_t length, uint64_t offset) const;

 private:
  DataFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

// The size in bytes of what the path names (links followed), whatever its
// kind; nothing when it cannot be read.
std::optional<uint64_t> file_size_of(const std::filesystem::path& path);

// The stamp of what the path names (links followed), whatever its kind.
std::optional<FileStamp> file_stamp_of(const std::filesystem::path& path);

}  // namespace quorel
