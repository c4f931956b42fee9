#include "common/agent/line_readers.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/agent/byte_scan.hpp"
#include "common/agent/data_file.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// Large reads keep the streaming readers close to the speed of the page
// cache; the piece stays small enough to remain in the processor's cache
// while it is scanned.
constexpr size_t kReadPiece = 256 * 1024;

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace

std::vector<std::string> window_lines(std::string_view window, bool cut, uint64_t n) {
  size_t begin = 0;
  if (cut) {
    while (begin < window.size()) {
      const size_t lf = window.find('\n', begin);
      const size_t end = lf == std::string_view::npos ? window.size() : lf + 1;
      const bool valid = is_valid_utf8(window.substr(begin, end - begin));
      begin = end;
      if (valid) break;
    }
  }
  // Walk back from the end: only the last n kept lines are ever looked at.
  std::vector<std::string_view> kept;
  size_t end = window.size();
  while (end > begin && kept.size() < n) {
    size_t start = begin;
    if (end - 1 > begin) {
      const void* lf = memrchr(window.data() + begin, '\n', end - 1 - begin);
      if (lf != nullptr) start = static_cast<size_t>(static_cast<const char*>(lf) - window.data()) + 1;
    }
    const std::string_view line = window.substr(start, end - start);
    end = start;
    if (!is_valid_utf8(line)) continue;
    const std::string_view text = trim_unicode(line);  // the line feed is white space too
    if (!text.empty()) kept.push_back(text);
  }
  std::vector<std::string> lines;
  lines.reserve(kept.size());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) lines.emplace_back(*it);
  return lines;
}

std::vector<std::string> tail_lines(const std::filesystem::path& path, uint64_t n) {
  auto file = DataFile::open(path);
  if (!file || file->size() == 0 || n == 0) return {};
  const uint64_t size = file->size();
  // n x 4096 without overflow: it exceeds the size exactly when n > size / 4096.
  const uint64_t window = n > size / kTailBytesPerLine ? size : n * kTailBytesPerLine;
  if (!file->seek(size - window)) return {};
  std::string bytes;
  size_t length = 0;
  size_t want = static_cast<size_t>(window);
  while (true) {
    bytes.resize(length + std::max<size_t>(want, 1));
    auto got = file->read(bytes.data() + length, bytes.size() - length);
    if (!got || *got == 0) break;  // a read error keeps what was read before it
    length += *got;
    // Lines appended while reading are read too, in moderate pieces.
    want = length < window ? static_cast<size_t>(window) - length : 64 * 1024;
  }
  bytes.resize(length);
  return window_lines(bytes, window < size, n);
}

uint64_t count_lines(const std::filesystem::path& path) {
  auto file = DataFile::open(path);
  if (!file) return 0;
  file->expect_sequential();
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadPiece);
  uint64_t lines = 0;
  bool open_line = false;  // bytes read after the last line feed
  while (true) {
    auto got = file->read(buffer.get(), kReadPiece);
    if (!got || *got == 0) break;
    lines += count_line_feeds({buffer.get(), *got});
    open_line = buffer[*got - 1] != '\n';
  }
  return lines + (open_line ? 1 : 0);
}

Result<uint64_t> count_alert_lines(const std::filesystem::path& path, uint64_t offset) {
  auto file = DataFile::open(path);
  if (!file) return std::move(file).take_error();
  if (auto sought = file->seek(offset); !sought) return std::move(sought).take_error();
  file->expect_sequential();

  // The buffer holds bytes carried over from the previous piece (the end
  // where a marker may still be completing, or an unfinished UTF-8
  // sequence) followed by the new piece.
  constexpr size_t kOverlap = kLongestAlertMarker - 1;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kOverlap + kReadPiece);
  char* const buf = buffer.get();
  size_t carried = 0;
  size_t unfinished = 0;  // trailing carried bytes of a cut UTF-8 sequence
  bool in_counted_line = false;
  uint64_t count = 0;
  while (true) {
    auto got = file->read(buf + carried, kReadPiece);
    if (!got) return std::move(got).take_error();
    const bool at_end = *got == 0;
    const Utf8Piece piece = check_utf8_piece({buf + carried - unfinished, unfinished + *got});
    if (!piece.valid || (at_end && piece.incomplete > 0)) return fail(std::string(kNotUtf8));

    const size_t total = carried + *got;
    // A marker may start before `limit` only if all its bytes are here.
    const size_t limit = at_end ? total : total - std::min(total, kOverlap);
    size_t pos = 0;
    while (pos < total) {
      if (in_counted_line) {
        const void* lf = memchr(buf + pos, '\n', total - pos);
        if (lf == nullptr) {
          pos = total;
          break;
        }
        pos = static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1;
        in_counted_line = false;
        continue;
      }
      if (pos >= limit) break;
      const size_t found = find_alert_marker({buf + pos, total - pos}, limit - pos);
      if (found == std::string_view::npos) {
        pos = limit;
        break;
      }
      ++count;
      in_counted_line = true;
      pos += found;
    }
    if (at_end) return count;

    const size_t keep_from =
        std::min(in_counted_line ? total : std::max(pos, limit), total - piece.incomplete);
    carried = total - keep_from;
    memmove(buf, buf + keep_from, carried);
    unfinished = piece.incomplete;
  }
}

}  // namespace quorel
