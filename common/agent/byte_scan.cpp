#include "common/agent/byte_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/text/utf8_sequence.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorel {
namespace {

#if defined(__SSE2__)
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline uint64_t sum_bytes(__m128i acc) {
  const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// Index of the next ASCII-only stretch end: skips whole 16-byte blocks of
// bytes below 0x80 starting at i.
inline size_t skip_ascii(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  while (i + 64 <= n) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load16(p + i), load16(p + i + 16)),
                                     _mm_or_si128(load16(p + i + 32), load16(p + i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
  while (i + 16 <= n && _mm_movemask_epi8(load16(p + i)) == 0) i += 16;
#endif
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

}  // namespace

uint64_t count_line_feeds(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t total = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (n >= 64) {
    // Each byte lane gains at most one per round: 255 rounds cannot overflow.
    const size_t rounds = std::min<size_t>(n / 64, 255);
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
    for (size_t r = 0; r < rounds; ++r, p += 64) {
      a0 = _mm_sub_epi8(a0, _mm_cmpeq_epi8(load16(p), lf));
      a1 = _mm_sub_epi8(a1, _mm_cmpeq_epi8(load16(p + 16), lf));
      a2 = _mm_sub_epi8(a2, _mm_cmpeq_epi8(load16(p + 32), lf));
      a3 = _mm_sub_epi8(a3, _mm_cmpeq_epi8(load16(p + 48), lf));
    }
    total += sum_bytes(a0) + sum_bytes(a1) + sum_bytes(a2) + sum_bytes(a3);
    n -= rounds * 64;
  }
#endif
  for (size_t i = 0; i < n; ++i) total += p[i] == '\n';
  return total;
}

Utf8Piece check_utf8_piece(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  while (true) {
    i = skip_ascii(p, i, n);
    if (i >= n) return {};
    const Utf8Sequence sequence = utf8_sequence({p + i, n - i});
    if (sequence.length == 0) {
      // A sequence cut by the end of the piece only, or an ill-formed one.
      if (sequence.prefix > 0 && i + sequence.prefix == n) return {true, n - i};
      return {false, 0};
    }
    i += sequence.length;
  }
}

}  // namespace quorel
