#pragma once
// A temporary directory standing for the machine's root, removed at the end
// of the test, and stand-in programs put first on PATH.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/host/host_paths.hpp"

namespace quorel::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return root_; }
  HostPaths host() const { return HostPaths::under(root_); }

  // Writes a file (parents created) and returns its path.
  std::filesystem::path write(const std::filesystem::path& file, std::string_view content) const;
  // Reads a whole file; empty when it cannot be read.
  static std::string read(const std::filesystem::path& file);

  // Puts an executable shell script named `program` in this root's bin
  // directory, which stays first on PATH for the life of this object.
  std::filesystem::path stand_in(const std::string& program, std::string_view script_body) const;

 private:
  std::filesystem::path root_;
  std::string old_path_;
};

}  // namespace quorel::testing
