#include "common/agent/line_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/agent/byte_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOREL_AVX2_SCAN 1
#endif

namespace quorel {
namespace {

using State = LineScan::State;

constexpr size_t kBlock = 32;
// The block at x looks at the colons at x - 16 to x + 15: every byte of a
// marker around one of them (from 10 bytes before the colon to 10 after)
// then lies before the end of the block.
constexpr size_t kColonLag = 16;
// Bytes kept before the pending ones: the lag and a marker's name before it.
constexpr size_t kContext = 64;

// The bytes at p equal the small-letter pattern once ASCII capitals are
// lowered.
inline bool equals_lowered(const char* p, std::string_view pattern) {
  for (size_t k = 0; k < pattern.size(); ++k) {
    char c = p[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != pattern[k]) return false;
  }
  return true;
}

// An alert marker has its colon at p[c].
inline bool marker_at_colon(const char* p, size_t c) {
  if (equals_lowered(p + c - 7, "\"level\"")) {
    return equals_lowered(p + c + 1, "\"error\"") || equals_lowered(p + c + 1, "\"warning\"") ||
           equals_lowered(p + c + 1, "\"critical\"");
  }
  return equals_lowered(p + c - 10, "\"priority\"") && p[c + 1] == '"' && p[c + 2] >= '0' &&
         p[c + 2] <= '4' && p[c + 3] == '"';
}

// Counts the lines of the markers among the colons at x - 16 to x + 15
// (one bit each), given the line feeds of the bytes x - 32 to x + 31 (one
// bit each) and the line feeds up to x + 32.
void count_markers(State& s, const char* p, size_t x, uint32_t colons, uint64_t feeds, uint64_t line_feeds) {
  while (colons != 0) {
    const unsigned j = static_cast<unsigned>(__builtin_ctz(colons));
    colons &= colons - 1;
    if (!marker_at_colon(p, x - kColonLag + j)) continue;
    // The line's index: the line feeds before the colon.
    const uint64_t line =
        line_feeds - static_cast<uint64_t>(__builtin_popcountll(feeds >> (kBlock - kColonLag + j)));
    if (line != s.last_alert_line) {
      ++s.alerts;
      s.last_alert_line = line;
    }
  }
}

// The scan state that changes with every block, kept in registers while
// the blocks are scanned.
struct Running {
  explicit Running(const State& s) : line_feeds(s.line_feeds), last_feeds(s.last_line_feeds) {}
  void store(State& s) const {
    s.line_feeds = line_feeds;
    s.last_line_feeds = last_feeds;
  }
  // Takes a block without a possible marker; false, taking nothing, for
  // any other.
  bool take_quiet(uint32_t feeds, uint32_t colons) {
    if (colons != 0) return false;
    line_feeds += static_cast<uint64_t>(__builtin_popcount(feeds));
    last_feeds = feeds;
    return true;
  }

  uint64_t line_feeds;
  uint32_t last_feeds;
};

// Takes the block of 32 bytes at x, given one bit per byte: its line feeds
// and, among the colons at x - 16 to x + 15, those that may be a marker's.
inline void take_block(State& s, Running& r, const char* p, size_t x, uint32_t feeds, uint32_t colons) {
  r.line_feeds += static_cast<uint64_t>(__builtin_popcount(feeds));
  const uint32_t last_feeds = r.last_feeds;
  r.last_feeds = feeds;
  if (colons != 0) count_markers(s, p, x, colons, last_feeds | (uint64_t{feeds} << 32), r.line_feeds);
}

// Takes the block at x that a vector loop could not take quietly, unless
// the loop reached the end, and moves x past it.
inline void take_loud(State& s, Running& r, const char* p, size_t& x, size_t end, uint32_t feeds,
                      uint32_t colons) {
  if (x >= end) return;
  take_block(s, r, p, x, feeds, colons);
  x += kBlock;
}

// Scalar form of the bit masks, for processors without SSE2.
[[maybe_unused]] void scan_blocks_plain(State& s, const char* p, size_t x, size_t end) {
  Running r(s);
  for (; x < end; x += kBlock) {
    uint32_t line_feeds = 0, colons = 0;
    for (unsigned k = 0; k < kBlock; ++k) {
      const auto b = static_cast<unsigned char>(p[x + k]);
      line_feeds |= uint32_t{b == '\n'} << k;
      const char* q = p + x - kColonLag + k;
      const char name_end = static_cast<char>(q[-2] | 0x20), value = static_cast<char>(q[2] | 0x20);
      const bool named = (name_end == 'l' && (value == 'e' || value == 'w' || value == 'c')) ||
                         (name_end == 'y' && q[2] >= '0' && q[2] <= '4');
      colons |= uint32_t{q[0] == ':' && q[-1] == '"' && q[1] == '"' && named} << k;
    }
    take_block(s, r, p, x, line_feeds, colons);
  }
  r.store(s);
}

#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The colons of the 16 bytes at q that may be a marker's: between two
// double quotes, the byte two before them the last letter of level or
// priority, the byte two after them the first of an alert value.
inline uint32_t colon_mask16(const char* q) {
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i mid = _mm_cmpeq_epi8(load16(q), _mm_set1_epi8(':'));
  const __m128i quotes = _mm_and_si128(_mm_cmpeq_epi8(load16(q - 1), _mm_set1_epi8('"')),
                                       _mm_cmpeq_epi8(load16(q + 1), _mm_set1_epi8('"')));
  const __m128i name_end = _mm_or_si128(load16(q - 2), case_bit);
  const __m128i value = load16(q + 2);
  const __m128i value_lower = _mm_or_si128(value, case_bit);
  const __m128i level_value = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(value_lower, _mm_set1_epi8('e')),
                                                        _mm_cmpeq_epi8(value_lower, _mm_set1_epi8('w'))),
                                           _mm_cmpeq_epi8(value_lower, _mm_set1_epi8('c')));
  const __m128i digit = _mm_sub_epi8(value, _mm_set1_epi8('0'));  // '0' to '4' become 0 to 4
  const __m128i priority_value = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(4)), digit);
  const __m128i named =
      _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(name_end, _mm_set1_epi8('l')), level_value),
                   _mm_and_si128(_mm_cmpeq_epi8(name_end, _mm_set1_epi8('y')), priority_value));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(mid, quotes), named)));
}

// The scan of blocks on 16-byte vectors; see scan_blocks_avx2.
[[maybe_unused]] void scan_blocks_sse2(State& s, const char* p, size_t x, size_t end) {
  Running r(s);
  while (x < end) {
    const __m128i lf = _mm_set1_epi8('\n');
    uint32_t feeds = 0, colons = 0;
    for (; x < end; x += kBlock) {
      const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(p + x));
      const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(p + x + 16));
      feeds = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf))) |
              static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf))) << 16;
      const char* q = p + x - kColonLag;
      colons = colon_mask16(q) | colon_mask16(q + 16) << 16;
      if (!r.take_quiet(feeds, colons)) break;
    }
    take_loud(s, r, p, x, end, feeds, colons);
  }
  r.store(s);
}
#endif

#if defined(QUOREL_AVX2_SCAN)
__attribute__((target("avx2"))) inline __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// colon_mask16 on 32 bytes.
__attribute__((target("avx2"))) inline uint32_t colon_mask32(const char* q) {
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i mid = _mm256_cmpeq_epi8(load32(q), _mm256_set1_epi8(':'));
  const __m256i quotes = _mm256_and_si256(_mm256_cmpeq_epi8(load32(q - 1), _mm256_set1_epi8('"')),
                                          _mm256_cmpeq_epi8(load32(q + 1), _mm256_set1_epi8('"')));
  const __m256i name_end = _mm256_or_si256(load32(q - 2), case_bit);
  const __m256i value = load32(q + 2);
  const __m256i value_lower = _mm256_or_si256(value, case_bit);
  const __m256i level_value =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(value_lower, _mm256_set1_epi8('e')),
                                      _mm256_cmpeq_epi8(value_lower, _mm256_set1_epi8('w'))),
                      _mm256_cmpeq_epi8(value_lower, _mm256_set1_epi8('c')));
  const __m256i digit = _mm256_sub_epi8(value, _mm256_set1_epi8('0'));
  const __m256i priority_value = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(4)), digit);
  const __m256i named =
      _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(name_end, _mm256_set1_epi8('l')), level_value),
                      _mm256_and_si256(_mm256_cmpeq_epi8(name_end, _mm256_set1_epi8('y')), priority_value));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(mid, quotes), named)));
}

__attribute__((target("avx2,popcnt,bmi"))) void scan_blocks_avx2(State& s, const char* p, size_t x,
                                                                 size_t end) {
  Running r(s);
  while (x < end) {
    // Blocks without a possible marker need nothing but their line feeds
    // counted: they are taken in a loop that calls nothing, so that its
    // constants stay in registers.
    const __m256i lf = _mm256_set1_epi8('\n');
    uint32_t feeds = 0, colons = 0;
    for (; x < end; x += kBlock) {
      const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p + x));
      feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
      colons = colon_mask32(p + x - kColonLag);
      if (!r.take_quiet(feeds, colons)) break;
    }
    take_loud(s, r, p, x, end, feeds, colons);
  }
  r.store(s);
}

// Set while the program starts; the processor's features are read first
// in case this runs before the runtime has read them.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}();
#endif

// Scans the blocks from x to end with the vectors asked for where the
// processor has them; once the bytes are not UTF-8, only their line feeds
// are counted.
void scan_blocks(LineScan::Vectors vectors, State& s, const char* p, size_t x, size_t end) {
  if (!s.valid) {
    s.line_feeds += count_line_feeds({p + x, end - x});
    return;
  }
#if defined(QUOREL_AVX2_SCAN)
  if (vectors == LineScan::Vectors::best && kHasAvx2) return scan_blocks_avx2(s, p, x, end);
#endif
#if defined(__SSE2__)
  if (vectors != LineScan::Vectors::none) return scan_blocks_sse2(s, p, x, end);
#endif
  scan_blocks_plain(s, p, x, end);
}

}  // namespace

LineScan::LineScan(size_t piece_bytes, Vectors vectors)
    : vectors_(vectors), piece_bytes_(std::max(piece_bytes, kBlock)), buffer_(kFront + piece_bytes_ + kBack) {
  memset(buffer_.data(), 0, kFront);
  state_.utf8_next = kFront;
}

void LineScan::check_utf8(size_t readable, bool at_end) {
  const std::string_view unchecked(buffer_.data() + state_.utf8_next, kFront + readable - state_.utf8_next);
  // A sequence cut by the end of what was read waits for the next piece.
  const size_t length = at_end ? unchecked.size() : utf8_cut_point(unchecked);
  if (state_.valid && !is_whole_utf8(unchecked.substr(0, length))) state_.valid = false;
  state_.utf8_next += length;
}

size_t LineScan::scan(size_t length) {
  const size_t blocks = length / kBlock * kBlock;
  scan_blocks(vectors_, state_, buffer_.data(), kFront, kFront + blocks);
  return blocks;
}

void LineScan::take(size_t got) {
  if (got == 0) return;
  const size_t length = pending_ + got;
  open_line_ = data()[length - 1] != '\n';
  check_utf8(length, false);
  const size_t done = scan(length);
  if (done > 0) {
    // The bytes not scanned move to the front, after the bytes that came
    // before them; so does the start of a sequence still to be checked.
    memmove(data() - kContext, data() + done - kContext, kContext + length - done);
    state_.utf8_next -= done;
  }
  pending_ = length - done;
}

void LineScan::finish() {
  check_utf8(pending_, true);
  // Zeros after the end: they are neither line feeds nor part of any
  // marker. The last blocks reach the colons up to the last byte.
  memset(data() + pending_, 0, kBack);
  scan((pending_ + kColonLag + kBlock - 1) / kBlock * kBlock);
  pending_ = 0;
}

}  // namespace quorel
