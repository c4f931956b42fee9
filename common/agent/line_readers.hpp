#pragma once
// Readers of the agent's JSON-lines output files. A line is the run of
// bytes up to and including the next line feed, or the rest of the file
// after the last line feed when that rest is not empty.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/agent/data_file.hpp"
#include "common/core/result.hpp"

namespace quorel {

// Bytes read from the end of a file for each line asked of tail_lines.
inline constexpr uint64_t kTailBytesPerLine = 4096;

// At most n lines of the end of the file, trimmed and non-empty, in file
// order. Reads only the last n x 4096 bytes (and what is appended while it
// reads). Every failure gives the empty list.
std::vector<std::string> tail_lines(const std::filesystem::path& path, uint64_t n);

// The lines of a window read from the end of a file, as tail_lines keeps
// them: when the window starts after the beginning of the file
// (`cut` true), the first line that is valid UTF-8 is dropped as the one
// the window cut; lines that are not valid UTF-8 or blank once trimmed are
// skipped; the last n remain.
std::vector<std::string> window_lines(std::string_view window, bool cut, uint64_t n);

// The same lines worked out from the last bytes of the window alone (`end`
// does not start where the window starts; its first, partial line plays no
// part). Nothing when those bytes do not settle the answer: fewer than n
// lines are kept, or, for a cut window, the line that would be dropped
// might be one of them.
std::optional<std::vector<std::string>> window_end_lines(std::string_view end, bool cut, uint64_t n);

// Number of lines of the file, whatever their bytes, or of its first
// `limit` bytes when it is longer; 0 when it cannot be opened. A read error
// ends the count.
uint64_t count_lines(const std::filesystem::path& path, uint64_t limit = UINT64_MAX);

// Number of lines from the byte offset to the end of the file that hold an
// alert marker (see find_alert_marker). Fails when the file cannot be
// opened, positioned or read, or when a line is not valid UTF-8.
Result<uint64_t> count_alert_lines(const std::filesystem::path& path, uint64_t offset);

// count_lines (of at most `limit` bytes) and count_alert_lines from offset
// 0 in one reading of the file, with the stamp of the file as it was read
// whole (nothing when it could not be taken, the file changed while it was
// read or it is longer than `limit`).
struct LinesAndAlerts {
  uint64_t lines = 0;
  Result<uint64_t> alerts = uint64_t{0};
  std::optional<FileStamp> stamp;
};
LinesAndAlerts count_lines_and_alerts(const std::filesystem::path& path, uint64_t limit = UINT64_MAX);

}  // namespace quorel
