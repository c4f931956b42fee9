/*
 * Makes a fresh directory and puts its bin first on PATH; stand_in adds scripts there through
 * write, and the destructor restores PATH, then deletes the tree. PATH belongs to the whole
 * process, so nested objects must end in reverse order.
 */
#include "tests/support/temp_root.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorel::testing {

TempRoot::TempRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorel-test-XXXXXX").string();
  // mkdtemp replaces the X letters inside tmpl itself, which afterwards holds the real path.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  const char* p = std::getenv("PATH");
  old_path_ = p ? p : "/usr/bin:/bin";
  std::filesystem::create_directories(root_ / "bin");
  setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
}

TempRoot::~TempRoot() {
  setenv("PATH", old_path_.c_str(), 1);
  std::error_code ec;
  // Read-only directories made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The mode is changed before the iterator moves on and enters the directory. Links are skipped
    // because chmod follows them and would alter a directory elsewhere.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  }
  chmod(root_.c_str(), 0700);
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempRoot::write(const std::filesystem::path& file, std::string_view content) const {
  // An absolute path is used as it stands.
  const auto full = file.is_absolute() ? file : root_ / file;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string TempRoot::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path TempRoot::stand_in(const std::string& program, std::string_view script_body) const {
  const auto file = root_ / "bin" / program;
  write(file, "#!/bin/sh\n" + std::string(script_body));
  chmod(file.c_str(), 0755);
  return file;
}

}  // namespace quorel::testing
