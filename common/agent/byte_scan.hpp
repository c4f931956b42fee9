#pragma once
// Fast scans over raw bytes of the agent's data files: line feeds and UTF-8
// well-formedness of a stream read in pieces (the alert markers are looked
// for by LineScan, in the same pass as both).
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

}  // namespace quorel
