#include "common/config/config_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/host/pkexec.hpp"
#include "common/host/process.hpp"

namespace quorel {
namespace {

constexpr std::string_view kNotARegularFile =
    "Enregistrement refuse: config.toml n'est pas un fichier ordinaire";
constexpr std::string_view kNoRoom =
    "Enregistrement refuse: espace disque insuffisant pour config.toml, le fichier n'a pas ete modifie";

struct WriterRow {
  std::string_view prefix;
  std::string_view temp_failure;
};

WriterRow writer_row(ConfigWriter writer) {
  switch (writer) {
    case ConfigWriter::save_config:
      return {"quorel_config_temp", "Echec ecriture temp: "};
    case ConfigWriter::save_config_fields:
      return {"quorel_config_form", "Temp write failed: "};
    case ConfigWriter::set_active_response:
      break;
  }
  return {"quorel_ar_config", "Temp write failed: "};
}

// Writes all of `bytes` at `offset`; false with errno set on failure.
bool write_all_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

bool read_all(int fd, std::string& out) {
  char buf[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, offset);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
    offset += n;
  }
}

bool replace_content(int fd, std::string_view text) {
  return write_all_at(fd, text, 0) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
}

// A new private file holding the text; its path, or the system's error text.
Result<std::string> write_private_temp(const std::filesystem::path& dir, std::string_view prefix,
                                       std::string_view text) {
  std::string name = (dir / (std::string(prefix) + "XXXXXX.toml")).string();
  // mkstemps draws a random name and creates it with O_EXCL and mode 0600:
  // an existing file or link of that name makes it draw again.
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) return fail(os_error_text(errno));
  if (fchmod(fd, 0600) != 0 || !write_all_at(fd, text, 0)) {
    const int e = errno;
    close(fd);
    unlink(name.c_str());
    return fail(os_error_text(e));
  }
  if (close(fd) != 0) {
    const int e = errno;
    unlink(name.c_str());
    return fail(os_error_text(e));
  }
  return name;
}

// True when the file system of `file` (of its directory when it does not
// exist) can take `size` bytes in its place once cp, run as root, has
// emptied it: the blocks free to root plus those the old content frees. A
// file system that cannot be asked is left to cp.
bool room_for(const std::filesystem::path& file, uint64_t size) {
  struct stat st {};
  const bool exists = stat(file.c_str(), &st) == 0;
  struct statvfs fs {};
  const auto where = exists ? file : file.parent_path();
  if (statvfs(where.c_str(), &fs) != 0) return true;
  const uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : (fs.f_bsize != 0 ? fs.f_bsize : 1);
  const uint64_t needed = (size + block - 1) / block * block;
  const uint64_t freed = exists ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
  return needed <= static_cast<uint64_t>(fs.f_bfree) * block + freed;
}

// True when nothing stands at the path or it names a regular file (links
// followed): cp would copy into a directory, and wait on a FIFO.
bool regular_or_absent(const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return true;  // absent, or left to the write and cp
  return S_ISREG(st.st_mode);
}

}  // namespace

bool write_file_in_place(const std::filesystem::path& file, std::string_view text) {
  bool created = false;
  // O_NONBLOCK: opening a FIFO never waits; only a regular file is written.
  int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    created = fd >= 0;
  }
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  // The former content is kept so that a write that fails part-way never
  // leaves the configuration empty or cut short. A file that cannot be read
  // back is not written at all.
  std::string former;
  if (!read_all(fd, former)) {
    close(fd);
    return false;
  }
  if (replace_content(fd, text)) return close(fd) == 0;
  if (created) {
    close(fd);
    unlink(file.c_str());
    return false;
  }
  (void)replace_content(fd, former);
  close(fd);
  return false;
}

Result<void> write_config_privileged(const HostPaths& paths, std::string_view text, ConfigWriter writer) {
  if (!regular_or_absent(paths.config_file)) return fail(std::string(kNotARegularFile));
  if (write_file_in_place(paths.config_file, text)) return {};
  const WriterRow row = writer_row(writer);
  auto temp = write_private_temp(paths.tmp_dir, row.prefix, text);
  if (!temp) return fail(std::string(row.temp_failure) + temp.error());
  // cp empties the file before it writes: on a file system that cannot take
  // the whole text the configuration would be left cut short. Asked once
  // the temporary file is written, as it may take room on the same one.
  if (!room_for(paths.config_file, text.size())) {
    unlink(temp->c_str());
    return fail(std::string(kNoRoom));
  }
  auto copied = run_pkexec("cp", {*temp, paths.config_file.string()});
  // The temporary file holds the whole configuration, API key included: it
  // never outlives the copy.
  unlink(temp->c_str());
  if (!copied) return std::move(copied).take_error();
  return {};
}

}  // namespace quorel
