#pragma once
// Writing a whole file from bytes, replacing what it held, with the system's
// error text on failure.
#include <filesystem>
#include <string_view>

#include "common/core/result.hpp"

namespace quorel {

// Creates the file (mode 0666 before the umask) or truncates it, then writes
// every byte. The error is os_error_text of the failing call.
Result<void> write_file_replacing(const std::filesystem::path& file, std::string_view bytes);

// The same for the file `name` in the directory open as `dir_fd` (AT_FDCWD
// for the working directory), which spares the kernel the walk of the
// directory's path for every file of a large batch.
Result<void> write_file_at(int dir_fd, std::string_view name, std::string_view bytes);

}  // namespace quorel
