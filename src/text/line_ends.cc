#include "text/line_ends.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kep {
namespace {

#ifdef __SSE2__
// The sum of the 16 byte counters.
std::int64_t Sum(__m128i counters) {
  const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}
#endif

}  // namespace

LineEndCount CountLineEnds(const char* p, const char* end, bool after_cr) {
  LineEndCount count;
  if (p == end) return count;
  // The first byte against the one before the range; every later one
  // against the byte before it, which is in the range.
  if (*p == '\r') ++count.crs;
  if (*p == '\n' && !after_cr) ++count.lone_lfs;
  ++p;
#ifdef __SSE2__
  // Sixteen counters a kind, one a byte lane, each taking a match as -1;
  // summed before they could wrap.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i crs = _mm_setzero_si128(), lone = _mm_setzero_si128();
    for (int n = 0; n < 255 && end - p >= 16; ++n, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
      crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(bytes, cr));
      lone = _mm_sub_epi8(lone, _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(bytes, lf)));
    }
    count.crs += Sum(crs);
    count.lone_lfs += Sum(lone);
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\r') ++count.crs;
    if (*p == '\n' && p[-1] != '\r') ++count.lone_lfs;
  }
  return count;
}

const char* FindLoneLf(const char* p, const char* end, bool after_cr) {
  if (p == end) return end;
  if (*p == '\n' && !after_cr) return p;
  ++p;
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const int lone = _mm_movemask_epi8(
        _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (lone != 0) return p + __builtin_ctz(static_cast<unsigned>(lone));
  }
#endif
  for (; p < end; ++p) {
    if (*p == '\n' && p[-1] != '\r') return p;
  }
  return end;
}

}  // namespace kep
