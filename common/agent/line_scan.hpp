#pragma once
// One pass over a byte stream read in pieces that counts its line feeds
// and, while the stream is well-formed UTF-8, the lines that hold an alert
// marker. Each piece is checked as UTF-8 whole (by simdjson's validator)
// and scanned once, while it is still in the processor's cache, 32 bytes at
// a time: only colons that look like the colon of a marker are looked at
// closely.
//
// The markers are "level":"critical", "level":"error", "level":"warning" and
// "priority":"0" to "priority":"4", without blanks, ASCII capitals being
// taken as small letters. A line is the run of bytes up to and including
// the next line feed, or the rest of the stream after the last one.
#include <cstddef>
#include <cstdint>

#include "common/agent/page_buffer.hpp"

namespace quorel {

class LineScan {
 public:
  // Bytes read at most for each piece: reads this large stay close to the
  // speed of the page cache, and the piece still fits the processor's
  // second-level cache while it is scanned.
  static constexpr size_t kPieceBytes = 512 * 1024;

  // The vector instructions of the scan: the best that the processor has,
  // or fewer (so that every form of the scan can be tested anywhere).
  enum class Vectors { best, sse2, none };

  explicit LineScan(size_t piece_bytes = kPieceBytes, Vectors vectors = Vectors::best);
  LineScan(const LineScan&) = delete;
  LineScan& operator=(const LineScan&) = delete;

  // Where the next bytes of the stream are to be read (page aligned at the
  // start of a stream and whenever the bytes read fill whole blocks), and
  // how many may be read there.
  char* next_piece() const { return data() + pending_; }
  size_t piece_room() const { return piece_bytes_ - pending_; }

  // Takes `got` bytes read into next_piece(), at most piece_room().
  void take(size_t got);

  // Ends the stream: scans its last bytes. Nothing may be taken after it.
  void finish();

  // Lines of the bytes scanned so far (the whole stream once finished).
  uint64_t lines() const { return state_.line_feeds + (open_line_ ? 1 : 0); }

  // False as soon as a sequence that is not well-formed UTF-8 has been
  // met; once finished, a sequence cut by the end of the stream is one.
  bool valid_utf8() const { return state_.valid; }

  // Lines that hold an alert marker, of the bytes scanned so far;
  // meaningful while valid_utf8().
  uint64_t alert_lines() const { return state_.alerts; }

  // What the scan carries from one block to the next, positions being
  // indices into the buffer.
  struct State {
    size_t utf8_next = 0;          // where the bytes not yet checked as UTF-8 start
    uint32_t last_line_feeds = 0;  // line feeds of the last block scanned, one bit per byte
    uint64_t line_feeds = 0;
    uint64_t alerts = 0;
    uint64_t last_alert_line = UINT64_MAX;  // index of the last line counted
    bool valid = true;
  };

 private:
  // The buffer: the last bytes before the pending ones (zeros before the
  // start of the stream), the pending bytes not scanned yet, then room for
  // the rest of the piece and for zeros after the end of the stream.
  static constexpr size_t kFront = 4096;
  static constexpr size_t kBack = 128;

  char* data() const { return buffer_.data() + kFront; }
  // Checks the bytes not checked yet up to data() + readable; a sequence
  // that the end cuts is left for later unless `at_end`.
  void check_utf8(size_t readable, bool at_end);
  // Scans the whole blocks of the `length` bytes at data(); answers the
  // bytes scanned.
  size_t scan(size_t length);

  Vectors vectors_;
  size_t piece_bytes_;
  PageBuffer buffer_;
  size_t pending_ = 0;  // bytes at data() not scanned yet, fewer than one block
  State state_;
  bool open_line_ = false;  // bytes were taken after the last line feed
};

}  // namespace quorel
