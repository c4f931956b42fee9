#pragma once
// Writing a whole file from bytes, replacing what it held or as a new private
// file, with the system's error text on failure; and new private directories
// for work that a later step does with root rights.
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

// Creates a file that must not exist yet, never through a symbolic link,
// with mode 0600, and writes every byte.
Result<void> write_new_private_file(const std::filesystem::path& file, std::string_view bytes);

// A new directory in `parent` named `prefix` and six random characters,
// mode 0700 (mkdtemp).
Result<std::filesystem::path> make_private_dir(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace quorel
