#include "common/agent/byte_scan.hpp"

#include <simdjson.h>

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

size_t utf8_cut_point(std::string_view bytes) {
  // A cut sequence starts with one of the last three bytes: the last one
  // that is not a continuation byte, when the bytes from it can begin a
  // well-formed sequence but do not complete one.
  const size_t n = bytes.size();
  for (size_t back = 1; back <= std::min<size_t>(3, n); ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    if (c < 0x80) return n;
    const Utf8Sequence sequence = utf8_sequence(bytes.substr(n - back));
    return sequence.length == 0 && sequence.prefix == back ? n - back : n;
  }
  return n;
}

Utf8Piece check_utf8_piece(std::string_view bytes) {
  const size_t cut = utf8_cut_point(bytes);
  if (!simdjson::validate_utf8(bytes.data(), cut)) return {false, 0};
  return {true, bytes.size() - cut};
}

bool is_whole_utf8(std::string_view bytes) { return simdjson::validate_utf8(bytes.data(), bytes.size()); }

}  // namespace quorel
