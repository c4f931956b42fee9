#pragma once
// Fast scans over raw bytes of the agent's data files: line feeds, UTF-8
// well-formedness of a stream read in pieces, and the alert markers.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorel {

// Number of line feed bytes (0x0A) in the bytes.
uint64_t count_line_feeds(std::string_view bytes);

// Result of checking one piece of a byte stream for well-formed UTF-8.
struct Utf8Piece {
  bool valid = true;      // false: an ill-formed sequence was met
  size_t incomplete = 0;  // trailing bytes that start a sequence the next piece must finish
};

// Checks a piece of a stream. A sequence cut by the end of the piece is not
// an error: its bytes (at most three) are reported so that the caller can
// put them in front of the next piece; at the end of the stream they are.
Utf8Piece check_utf8_piece(std::string_view bytes);

// True when the bytes are well-formed UTF-8 from end to end.
inline bool is_whole_utf8(std::string_view bytes) {
  const Utf8Piece piece = check_utf8_piece(bytes);
  return piece.valid && piece.incomplete == 0;
}

// Length in bytes of the longest alert marker.
inline constexpr size_t kLongestAlertMarker = 18;

// An alert marker in `bytes` that lies wholly inside them and whose first
// byte lies before `start_limit` (an index into `bytes`), ASCII capitals
// being taken as small letters. Answers the marker's index, or npos when
// there is none.
// The markers are "level":"critical", "level":"error", "level":"warning" and
// "priority":"0" to "priority":"4", without blanks.
size_t find_alert_marker(std::string_view bytes, size_t start_limit);

}  // namespace quorel
