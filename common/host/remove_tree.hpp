#pragma once
// Removing a directory and everything in it, with the many files of its
// first two levels unlinked on several threads.
#include <filesystem>

namespace quorel {

// Removes `dir` with all its content; errors are ignored (what cannot be
// removed stays).
void remove_tree(const std::filesystem::path& dir);

}  // namespace quorel
