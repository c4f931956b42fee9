/*
 * Takes three steps in order, a new mount namespace, private propagation, then the tmpfs, and
 * stops at the first one refused, keeping its name and error text. Only after the last does
 * mounted_ turn true, and the destructor unmounts on that flag alone. fill() does not look at it,
 * so the caller must check ok() first.
 */
#include "tests/support/small_file_system.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorel::testing {

SmallFileSystem::SmallFileSystem(std::filesystem::path dir, size_t bytes) : dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
  // Reads errno, so it must be called straight after the failing step.
  const auto failed = [&](const char* step) { why_ = std::string(step) + ": " + std::strerror(errno); };
  if (unshare(CLONE_NEWNS) != 0) {
    failed("unshare");
    return;
  }
  // Nothing mounted from here on reaches the machine's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    failed("private /");
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    failed("mount tmpfs");
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  // Detaching works even while a file on it is still open.
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill(const std::string& name) const {
  const int fd = open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  // Whole blocks first, then single bytes for what the last one left.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "f", 1) > 0) {
  }
  close(fd);
}

}  // namespace quorel::testing
