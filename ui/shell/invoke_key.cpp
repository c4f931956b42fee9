/*
 * Draws 16 bytes from the kernel through getrandom, or from /dev/urandom where that call is
 * missing, and encodes them as Z85 text. Both readers loop until the buffer is full, so a short
 * read never leaves zero bytes in the key.
 */
#include "ui/shell/invoke_key.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/host/process.hpp"
#include "common/text/z85.hpp"

namespace quorel {
namespace {

// Where getrandom is missing: the random device, read until full.
Result<void> read_random_device(uint8_t* out, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open /dev/urandom: " + os_error_text(errno));
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, out + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      // Saved before close, which may overwrite errno; end of file sets none, so EIO stands in.
      const int e = n == 0 ? EIO : errno;
      close(fd);
      return fail("cannot read /dev/urandom: " + os_error_text(e));
    }
  }
  close(fd);
  return {};
}

Result<void> random_bytes(uint8_t* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(out + got, size - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The device fills just the remainder, after the bytes already got.
    if (n < 0 && errno == ENOSYS) return read_random_device(out + got, size - got);
    return fail("getrandom failed: " + os_error_text(n < 0 ? errno : EIO));
  }
  return {};
}

}  // namespace

Result<std::string> make_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  if (auto r = random_bytes(bytes.data(), bytes.size()); !r) return std::move(r).take_error();
  // Z85 needs a length divisible by 4; 16 is, so the result is dereferenced unchecked.
  return *z85_encode(bytes);
}

}  // namespace quorel
