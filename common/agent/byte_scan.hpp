#pragma once
// Fast scans over raw bytes of the agent's data files: line feeds, and the
// UTF-8 well-formedness of whole pieces of a stream (checked by simdjson's
// validator; the alert markers are looked for by LineScan).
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

// Where a sequence that the end of the bytes cuts starts (the size of the
// bytes when none is cut): the bytes before it can be checked on their own.
size_t utf8_cut_point(std::string_view bytes);

// True when the bytes are well-formed UTF-8 from end to end.
bool is_whole_utf8(std::string_view bytes);

}  // namespace quorel
