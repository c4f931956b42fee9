#pragma once
// Installing a new configuration text: a direct write first, and, when that
// fails (the file normally belongs to root), a copy through pkexec from a
// private temporary file.
#include <string_view>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// Which command installs: each has its temporary file prefix and its text for
// a temporary file that cannot be written.
enum class ConfigWriter { save_config, save_config_fields, set_active_response };

// 0. Refuses, touching nothing, when something other than a regular file
//    stands at the path (a directory, a FIFO, a device).
// 1. Writes the text over the file in place. On any failure the file is put
//    back as it was (or removed when this write created it) and the failure
//    is not reported.
// 2. Otherwise creates a new file under HostPaths::tmp_dir, exclusively, mode
//    0600, named <prefix><random>.toml, writes the text to it, runs
//    "pkexec cp <temporary> <config file>" and removes the temporary file
//    whatever the copy did. The copy's failure text is answered unchanged.
//    Before the copy, a file system that cannot hold the whole text (root's
//    free blocks plus those of the old content) refuses the install.
Result<void> write_config_privileged(const HostPaths& paths, std::string_view text, ConfigWriter writer);

// Writes the text over an existing or new regular file, restoring its former
// content when any step fails; anything but a regular file is left alone.
// Never waits on a FIFO. True when the file now holds the text.
bool write_file_in_place(const std::filesystem::path& file, std::string_view text);

}  // namespace quorel
