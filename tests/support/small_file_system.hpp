#pragma once
// A small tmpfs mounted over a directory, in a mount namespace private to
// the calling thread and the processes it starts, so that a test can fill a
// file system without touching the machine's own. Needs root (or
// CAP_SYS_ADMIN); ok() is false where the namespace or the mount cannot be
// made, and the test should skip. Unmounted when the guard goes.
#include <cstddef>
#include <filesystem>
#include <string>

namespace quorel::testing {

class SmallFileSystem {
 public:
  SmallFileSystem(std::filesystem::path dir, size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool ok() const { return mounted_; }
  // Why the file system could not be made.
  const std::string& why() const { return why_; }

  // Fills the file system with one more file until a write is refused.
  void fill(const std::string& name = "filler") const;

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace quorel::testing
