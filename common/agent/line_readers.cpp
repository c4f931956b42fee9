#include "common/agent/line_readers.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

#include "common/agent/byte_scan.hpp"
#include "common/agent/data_file.hpp"
#include "common/agent/line_scan.hpp"
#include "common/agent/page_buffer.hpp"
#include "common/host/thread_if_possible.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// Large reads keep the streaming readers close to the speed of the page
// cache; the piece stays small enough to remain in the processor's cache
// while it is scanned.
constexpr size_t kReadPiece = 256 * 1024;

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace

namespace {

struct BackWalk {
  std::vector<std::string_view> kept;  // newest first
  bool valid_line_before = false;      // a valid UTF-8 line stands before the oldest kept one
};

// Walks the lines of view[begin, end of view) back from the end and keeps
// the last n that are valid UTF-8 and not blank once trimmed. With
// `look_before`, goes on after the n-th kept line until it meets a line that
// is valid UTF-8 (blank or not).
BackWalk walk_back(std::string_view view, size_t begin, uint64_t n, bool look_before) {
  BackWalk walk;
  // The lines are checked as UTF-8 all at once; one by one only when that
  // fails.
  const bool all_valid = is_whole_utf8(view.substr(begin));
  size_t end = view.size();
  while (end > begin) {
    size_t start = begin;
    if (end - 1 > begin) {
      const void* lf = memrchr(view.data() + begin, '\n', end - 1 - begin);
      if (lf != nullptr) start = static_cast<size_t>(static_cast<const char*>(lf) - view.data()) + 1;
    }
    const std::string_view line = view.substr(start, end - start);
    end = start;
    const bool valid = all_valid || is_whole_utf8(line);
    if (walk.kept.size() >= n) {
      if (!look_before) break;
      if (valid) {
        walk.valid_line_before = true;
        break;
      }
      continue;
    }
    if (!valid) continue;
    const std::string_view text = trim_unicode(line);  // the line feed is white space too
    if (!text.empty()) walk.kept.push_back(text);
  }
  return walk;
}

std::vector<std::string> in_file_order(const BackWalk& walk) {
  std::vector<std::string> lines;
  lines.reserve(walk.kept.size());
  for (auto it = walk.kept.rbegin(); it != walk.kept.rend(); ++it) lines.emplace_back(*it);
  return lines;
}

}  // namespace

std::vector<std::string> window_lines(std::string_view window, bool cut, uint64_t n) {
  size_t begin = 0;
  if (cut) {
    while (begin < window.size()) {
      const size_t lf = window.find('\n', begin);
      const size_t end = lf == std::string_view::npos ? window.size() : lf + 1;
      const bool valid = is_whole_utf8(window.substr(begin, end - begin));
      begin = end;
      if (valid) break;
    }
  }
  return in_file_order(walk_back(window, begin, n, false));
}

std::optional<std::vector<std::string>> window_end_lines(std::string_view end, bool cut, uint64_t n) {
  const size_t lf = end.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  // The dropped line of a cut window is its first valid one: a valid line
  // before the oldest kept one shows that it lies further back.
  const BackWalk walk = walk_back(end, lf + 1, n, cut);
  if (walk.kept.size() < n || (cut && !walk.valid_line_before)) return std::nullopt;
  return in_file_order(walk);
}

namespace {

// Reads the window [start, end of file) front to back; a read error keeps
// what was read before it.
std::string read_forward(const DataFile& file, uint64_t start, uint64_t window) {
  std::string bytes;
  if (!file.seek(start)) return bytes;
  const PageBuffer piece(kReadPiece);
  bytes.reserve(static_cast<size_t>(window));
  while (true) {
    auto got = file.read(piece.data(), piece.size());
    if (!got || *got == 0) break;
    // Lines appended while reading are read too.
    bytes.append(piece.data(), *got);
  }
  return bytes;
}

// Reads exactly `length` bytes at `offset`; false on an error or a short read.
bool read_exactly(const DataFile& file, char* buffer, size_t length, uint64_t offset) {
  while (length > 0) {
    auto got = file.read_at(buffer, length, offset);
    if (!got || *got == 0) return false;
    buffer += *got;
    length -= *got;
    offset += *got;
  }
  return true;
}

// First piece read from the end of the window; each further one doubles
// what has been read.
constexpr size_t kFirstTailPiece = 256 * 1024;

}  // namespace

std::vector<std::string> tail_lines(const std::filesystem::path& path, uint64_t n) {
  auto file = DataFile::open(path);
  if (!file || file->size() == 0 || n == 0) return {};
  const uint64_t size = file->size();
  // n x 4096 without overflow: it exceeds the size exactly when n > size / 4096.
  const uint64_t window = n > size / kTailBytesPerLine ? size : n * kTailBytesPerLine;
  const uint64_t start = size - window;
  const bool cut = window < size;

  // The window is read from its end, in growing pieces, until its last
  // bytes settle the answer: records are far shorter than 4096 bytes, so a
  // fraction of the window is enough. What was appended after the size was
  // taken comes first, and stays at the end of the buffer.
  std::string appended;
  {
    const PageBuffer piece(64 * 1024);
    while (true) {
      auto got = file->read_at(piece.data(), piece.size(), size + appended.size());
      if (!got) return window_lines(read_forward(*file, start, window), cut, n);
      if (*got == 0) break;
      appended.append(piece.data(), *got);
    }
  }
  // The buffer's bytes stand at the same place within a page as the file's
  // bytes they hold: every piece but the window's first starts on a page
  // of the file and so on a page of the buffer.
  const size_t w = static_cast<size_t>(window);
  const size_t shift = static_cast<size_t>(start % PageBuffer::kPage);
  const PageBuffer buffer(shift + w + appended.size());
  char* const bytes_at = buffer.data() + shift;  // the window's first byte
  memcpy(bytes_at + w, appended.data(), appended.size());
  size_t from = w;  // the window is read from here to its end
  while (true) {
    const uint64_t want = std::max<uint64_t>(kFirstTailPiece, w - from);
    const uint64_t piece_start =
        from > want ? (start + from - want) / PageBuffer::kPage * PageBuffer::kPage : 0;
    const size_t next = piece_start > start ? static_cast<size_t>(piece_start - start) : 0;
    if (!read_exactly(*file, bytes_at + next, from - next, start + next)) {
      // An error or a file that shrank: read it front to back instead, as
      // far as it goes.
      return window_lines(read_forward(*file, start, window), cut, n);
    }
    from = next;
    const std::string_view bytes(bytes_at + from, w - from + appended.size());
    if (from == 0) return window_lines(bytes, cut, n);
    if (auto lines = window_end_lines(bytes, cut, n)) return std::move(*lines);
  }
}

namespace {

// The line feeds of the bytes [begin, end) of a file, or of as many as can
// be read: a read error or the end of the file ends the count.
struct LineFeeds {
  uint64_t feeds = 0;
  uint64_t read = 0;
  bool open_line = false;  // bytes were read after the last line feed
};

LineFeeds count_line_feeds_of(const DataFile& file, uint64_t begin, uint64_t end) {
  const PageBuffer buffer(kReadPiece);
  LineFeeds out;
  while (begin + out.read < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - begin - out.read));
    auto got = file.read_at(buffer.data(), want, begin + out.read);
    if (!got || *got == 0) break;
    out.feeds += count_line_feeds({buffer.data(), *got});
    out.open_line = buffer.data()[*got - 1] != '\n';
    out.read += *got;
  }
  return out;
}

}  // namespace

// Files from this size on are counted in two halves at once: the kernel's
// copy of the file's pages, most of the cost, then runs on two processors.
constexpr uint64_t kSplitCountBytes = 64 << 20;

uint64_t count_lines(const std::filesystem::path& path, uint64_t limit) {
  auto file = DataFile::open(path);
  if (!file) return 0;
  file->expect_sequential();
  const uint64_t end = std::min(limit, file->size());
  std::future<LineFeeds> second_half;
  uint64_t middle = end;
  if (end >= kSplitCountBytes) {
    middle = end / 2 / PageBuffer::kPage * PageBuffer::kPage;
    second_half = on_thread_if_possible(count_line_feeds_of, std::cref(*file), middle, end);
    if (!second_half.valid()) middle = end;  // no thread: the whole file on this one
  }
  LineFeeds counted = count_line_feeds_of(*file, 0, middle);
  if (second_half.valid()) {
    const LineFeeds rest = second_half.get();
    // A read error or a file that shrank ends the count where the first
    // half stopped.
    if (counted.read < middle || rest.read == 0) return counted.feeds + (counted.open_line ? 1 : 0);
    counted.feeds += rest.feeds;
    counted.open_line = rest.open_line;
    counted.read += rest.read;
    if (counted.read < end) return counted.feeds + (counted.open_line ? 1 : 0);
  }
  // What was appended while the file was read, up to the limit.
  if (counted.read == end && end < limit) {
    const LineFeeds appended = count_line_feeds_of(*file, end, limit);
    counted.feeds += appended.feeds;
    if (appended.read > 0) counted.open_line = appended.open_line;
  }
  return counted.feeds + (counted.open_line ? 1 : 0);
}

namespace {

// What a scan of a stretch of a file found.
struct ScannedStretch {
  uint64_t read = 0;
  uint64_t lines = 0;
  uint64_t alerts = 0;
  bool valid_utf8 = true;
  std::optional<std::string> error;  // the read failed
};

// Scans the bytes [begin, end) of the file, or as many as there are, with
// reads at their offsets (the file's position is left alone, so that two
// stretches can be scanned at once). With `stop_when_not_utf8`, reading
// stops at the first bytes that are not UTF-8.
ScannedStretch scan_stretch(const DataFile& file, uint64_t begin, uint64_t end, bool stop_when_not_utf8) {
  LineScan scan;
  ScannedStretch out;
  while (begin + out.read < end) {
    const size_t room = static_cast<size_t>(std::min<uint64_t>(scan.piece_room(), end - begin - out.read));
    auto got = file.read_at(scan.next_piece(), room, begin + out.read);
    if (!got) {
      out.error = got.error();
      break;
    }
    if (*got == 0) break;
    scan.take(*got);
    out.read += *got;
    if (stop_when_not_utf8 && !scan.valid_utf8()) break;
  }
  scan.finish();
  out.lines = scan.lines();
  out.alerts = scan.alert_lines();
  out.valid_utf8 = scan.valid_utf8();
  return out;
}

// Where the first line that starts at or after `from` begins, when a line
// feed is found within the next MiB; nothing otherwise.
std::optional<uint64_t> line_start_from(const DataFile& file, uint64_t from) {
  constexpr uint64_t kLook = 1 << 20;
  const PageBuffer buffer(64 * 1024);
  for (uint64_t looked = 0; looked < kLook;) {
    auto got = file.read_at(buffer.data(), buffer.size(), from + looked);
    if (!got || *got == 0) return std::nullopt;
    if (const void* feed = memchr(buffer.data(), '\n', *got)) {
      return from + looked + static_cast<uint64_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
    }
    looked += *got;
  }
  return std::nullopt;
}

}  // namespace

Result<uint64_t> count_alert_lines(const std::filesystem::path& path, uint64_t offset) {
  auto file = DataFile::open(path);
  if (!file) return std::move(file).take_error();
  if (auto sought = file->seek(offset); !sought) return std::move(sought).take_error();
  file->expect_sequential();
  ScannedStretch scanned = scan_stretch(*file, offset, UINT64_MAX, true);
  if (scanned.error) return fail(std::move(*scanned.error));
  if (!scanned.valid_utf8) return fail(std::string(kNotUtf8));
  return scanned.alerts;
}

LinesAndAlerts count_lines_and_alerts(const std::filesystem::path& path, uint64_t limit) {
  auto file = DataFile::open(path);
  if (!file) return {0, std::move(file).take_error(), std::nullopt};
  file->expect_sequential();
  // A large file is scanned in two stretches at once, cut where a line
  // starts: lines and alert markers never span the cut.
  const uint64_t end = std::min(limit, file->size());
  std::optional<uint64_t> cut;
  std::future<ScannedStretch> second;
  if (end >= kSplitCountBytes) cut = line_start_from(*file, end / 2 / PageBuffer::kPage * PageBuffer::kPage);
  if (cut && *cut < end) second = on_thread_if_possible(scan_stretch, std::cref(*file), *cut, limit, false);
  if (!second.valid()) cut.reset();  // no cut, or no thread: the whole file on this one
  ScannedStretch scanned = scan_stretch(*file, 0, cut.value_or(limit), false);
  if (second.valid()) {
    ScannedStretch rest = second.get();
    // A read error or a file that shrank in the first stretch ends the scan
    // there, as a reading from the start would.
    if (!scanned.error && scanned.read == *cut) {
      scanned.read += rest.read;
      scanned.lines += rest.lines;
      scanned.alerts += rest.alerts;
      scanned.valid_utf8 = scanned.valid_utf8 && rest.valid_utf8;
      scanned.error = std::move(rest.error);
    }
  }
  // Once a line is not UTF-8 the alert count has failed; the lines are
  // still counted.
  if (scanned.error) return {scanned.lines, fail(std::move(*scanned.error)), std::nullopt};
  LinesAndAlerts out{scanned.lines,
                     scanned.valid_utf8 ? Result<uint64_t>(scanned.alerts) : fail(std::string(kNotUtf8)),
                     file->stamp()};
  if (out.stamp && out.stamp->size != scanned.read) out.stamp.reset();  // it changed while it was read
  return out;
}

}  // namespace quorel
