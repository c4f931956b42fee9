#include "common/agent/byte_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUOREL_AVX2_SCAN 1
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

// Next index at or after i, before end - 1, of a colon between two double
// quotes that may be the colon of an alert marker: the byte two before it
// is the last letter of level or priority, the byte two after it the first
// of an alert value (any letter case). i must be at least 2. Answers end
// when there is none.
inline size_t next_anchor(const char* p, size_t i, size_t end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i l = _mm_set1_epi8('l'), y = _mm_set1_epi8('y');
  const __m128i e = _mm_set1_epi8('e'), w = _mm_set1_epi8('w'), c = _mm_set1_epi8('c');
  const __m128i zero_digit = _mm_set1_epi8('0'), four = _mm_set1_epi8(4);
  // Every load stays below i + 18 <= end.
  while (i + 18 <= end) {
    const __m128i mid = _mm_cmpeq_epi8(load16(p + i), colon);
    const __m128i quotes =
        _mm_and_si128(_mm_cmpeq_epi8(load16(p + i - 1), quote), _mm_cmpeq_epi8(load16(p + i + 1), quote));
    const __m128i name_end = _mm_or_si128(load16(p + i - 2), case_bit);
    const __m128i value = load16(p + i + 2);
    const __m128i value_lower = _mm_or_si128(value, case_bit);
    const __m128i level_value =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(value_lower, e), _mm_cmpeq_epi8(value_lower, w)),
                     _mm_cmpeq_epi8(value_lower, c));
    const __m128i digit = _mm_sub_epi8(value, zero_digit);  // '0' to '4' become 0 to 4
    const __m128i priority_value = _mm_cmpeq_epi8(_mm_min_epu8(digit, four), digit);
    const __m128i named = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(name_end, l), level_value),
                                       _mm_and_si128(_mm_cmpeq_epi8(name_end, y), priority_value));
    const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(mid, quotes), named));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  for (; i + 1 < end; ++i) {
    if (p[i] == ':' && p[i - 1] == '"' && p[i + 1] == '"') return i;
  }
  return end;
}

#if defined(QUOREL_AVX2_SCAN)
// next_anchor on 32 bytes at a time, for processors that have AVX2; the
// last bytes go through next_anchor.
__attribute__((target("avx2"))) inline __m256i load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) size_t next_anchor_avx2(const char* p, size_t i, size_t end) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i colon = _mm256_set1_epi8(':');
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i l = _mm256_set1_epi8('l'), y = _mm256_set1_epi8('y');
  const __m256i e = _mm256_set1_epi8('e'), w = _mm256_set1_epi8('w'), c = _mm256_set1_epi8('c');
  const __m256i zero_digit = _mm256_set1_epi8('0'), four = _mm256_set1_epi8(4);
  // Every load stays below i + 34 <= end.
  while (i + 34 <= end) {
    const __m256i mid = _mm256_cmpeq_epi8(load32(p + i), colon);
    const __m256i quotes = _mm256_and_si256(_mm256_cmpeq_epi8(load32(p + i - 1), quote),
                                            _mm256_cmpeq_epi8(load32(p + i + 1), quote));
    const __m256i name_end = _mm256_or_si256(load32(p + i - 2), case_bit);
    const __m256i value = load32(p + i + 2);
    const __m256i value_lower = _mm256_or_si256(value, case_bit);
    const __m256i level_value =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(value_lower, e), _mm256_cmpeq_epi8(value_lower, w)),
                        _mm256_cmpeq_epi8(value_lower, c));
    const __m256i digit = _mm256_sub_epi8(value, zero_digit);
    const __m256i priority_value = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, four), digit);
    const __m256i named = _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(name_end, l), level_value),
                                          _mm256_and_si256(_mm256_cmpeq_epi8(name_end, y), priority_value));
    const auto mask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(mid, quotes), named)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 32;
  }
  return next_anchor(p, i, end);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

inline size_t next_candidate(const char* p, size_t i, size_t end) {
#if defined(QUOREL_AVX2_SCAN)
  if (kHasAvx2) return next_anchor_avx2(p, i, end);
#endif
  return next_anchor(p, i, end);
}

// The bytes at p equal the small-letter pattern once ASCII capitals are
// lowered; the caller makes sure the pattern fits.
inline bool equals_lowered(const char* p, std::string_view pattern) {
  for (size_t k = 0; k < pattern.size(); ++k) {
    char c = p[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != pattern[k]) return false;
  }
  return true;
}

inline bool value_at(const char* p, size_t i, size_t n, std::string_view value) {
  return i + value.size() <= n && equals_lowered(p + i, value);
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
  const auto at = [&](size_t k) { return static_cast<unsigned char>(p[k]); };
  size_t i = 0;
  while (true) {
    i = skip_ascii(p, i, n);
    if (i >= n) return {};
    const unsigned char c = at(i);
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return {false, 0};
    }
    for (size_t k = 1; k < need; ++k) {
      if (i + k >= n) return {true, n - i};
      const unsigned char d = at(i + k);
      if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF)) return {false, 0};
    }
    i += need;
  }
}

size_t find_alert_marker(std::string_view bytes, size_t start_limit) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  start_limit = std::min(start_limit, n);
  // Every marker is a member name, a colon and a value, each name and value
  // in double quotes: look for the colon between quotes first. A level
  // marker starts 7 bytes before its colon, a priority marker 10 bytes.
  const size_t end = std::min(n, start_limit + 11);
  for (size_t i = 7;; ++i) {
    i = next_candidate(p, i, end);
    if (i >= end) return std::string_view::npos;
    if (i - 7 < start_limit && equals_lowered(p + i - 7, "\"level\"") &&
        (value_at(p, i + 1, n, "\"error\"") || value_at(p, i + 1, n, "\"warning\"") ||
         value_at(p, i + 1, n, "\"critical\""))) {
      return i - 7;
    }
    if (i >= 10 && i - 10 < start_limit && equals_lowered(p + i - 10, "\"priority\"") && i + 4 <= n &&
        p[i + 2] >= '0' && p[i + 2] <= '4' && p[i + 3] == '"') {
      return i - 10;
    }
  }
}

}  // namespace quorel
