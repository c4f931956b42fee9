#pragma once
// Reading a whole file as bytes, with the system's error text on failure.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/core/result.hpp"

namespace quorel {

Result<std::string> read_whole_file(const std::filesystem::path& file);

// A file that someone else may replace with anything, opened for reading:
// only a regular file (links followed), and without waiting (a FIFO never
// holds the caller). Its descriptor, which the caller closes, and its size;
// "Not a regular file" for a FIFO, a device or a socket, the system's text
// for a directory and every other failure.
struct RegularFile {
  int fd = -1;
  uint64_t size = 0;
};
Result<RegularFile> open_regular_file(const std::filesystem::path& file);

// The text of a file that someone else may replace with anything: only a
// regular file (links followed) is read, it is opened without waiting (a
// FIFO never holds the caller), and it is read up to `max_bytes`. Fails with
// "Not a regular file" for a FIFO, a device or a socket, the system's text
// for a directory, and "File too large (os error 27)" past the bound.
Result<std::string> read_regular_file(const std::filesystem::path& file, size_t max_bytes);

}  // namespace quorel
