// Texts: byte strings with 1-based positions. A search that finds nothing
// gives 0, and a search that starts at 0 + 1 starts again at the beginning;
// the checks rely on both.
#ifndef KEP_TEXT_TEXT_H_
#define KEP_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kep {

using Text = std::string;
// Positions, lengths and counts. 64-bit, so that texts the program builds
// (the directory text) and counters never overflow.
using Pos = std::int64_t;

// The longest text that one read of an input item may give. The fuzzing
// build makes it small, so that short inputs reach the limit's rules.
#ifdef KEP_FUZZ_ITEM_LIMIT
inline constexpr Pos kMaxItemLength = KEP_FUZZ_ITEM_LIMIT;
#else
inline constexpr Pos kMaxItemLength = 32767;
#endif

inline Pos Length(std::string_view text) { return static_cast<Pos>(text.size()); }

// The offset of the first byte c in text, or npos. Inline, 16 bytes at a
// time: the texts searched are mostly items of a few dozen bytes, for which
// a library call's set-up costs more than the search.
inline std::size_t FindByte(std::string_view text, char c) {
  const char* const p = text.data();
  const std::size_t n = text.size();
#ifdef __SSE2__
  if (n >= 16) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto match = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    };
    std::size_t at = 0;
    for (; at + 16 <= n; at += 16) {
      if (const unsigned m = match(at)) return at + static_cast<std::size_t>(__builtin_ctz(m));
    }
    if (at == n) return std::string_view::npos;
    // The last block ends where the text does, over bytes already looked at.
    const std::size_t last = n - 16;
    const unsigned m = match(last) >> (at - last);
    return m != 0 ? at + static_cast<std::size_t>(__builtin_ctz(m)) : std::string_view::npos;
  }
#endif
  if (n >= 8) {
    // Eight bytes at a time in a word: a byte equal to c becomes zero, and
    // the lowest zero byte is found exactly (a borrow only runs upwards).
    const std::uint64_t ones = 0x0101010101010101ull;
    const auto match = [&](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
      return (x - ones) & ~x & (ones << 7);
    };
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
      if (const std::uint64_t m = match(at)) return at + static_cast<std::size_t>(__builtin_ctzll(m) / 8);
    }
    if (at == n) return std::string_view::npos;
    const std::size_t last = n - 8;
    const std::uint64_t m = match(last) >> (8 * (at - last));
    return m != 0 ? at + static_cast<std::size_t>(__builtin_ctzll(m) / 8) : std::string_view::npos;
  }
  for (std::size_t at = 0; at < n; ++at) {
    if (p[at] == c) return at;
  }
  return std::string_view::npos;
}

// The position of the leftmost occurrence of pattern at or after start, or 0.
// A start of 0 or less fails "Illegal function call".
Pos FindFrom(Pos start, std::string_view text, std::string_view pattern);
// The same for a pattern of one byte, c.
inline Pos FindFrom(Pos start, std::string_view text, char c) {
  if (start <= 0 || start > Length(text)) return FindFrom(start, text, std::string_view(&c, 1));
  const std::size_t at = FindByte(text.substr(static_cast<std::size_t>(start - 1)), c);
  return at == std::string_view::npos ? 0 : start + static_cast<Pos>(at);
}
Pos Find(std::string_view text, std::string_view pattern);

// Up to count bytes from position start; empty past the end. A negative count
// or a start of 0 or less fails "Illegal function call".
Text Substring(std::string_view text, Pos start, Pos count);

// Without trailing blanks (0x20 only).
Text TrimRight(std::string_view text);

// With 'a' to 'z' made upper-case; every other byte is unchanged.
Text Upper(std::string_view text);
// The same for one byte.
inline char UpperByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// A sign position (blank or '-') and the decimal digits: 5 gives " 5".
Text NumberText(Pos n);
// The same at the end of out.
void AppendNumberText(Text& out, Pos n);
// The decimal digits of n, with '-' before them when it is negative, at
// the end of out.
void AppendNumber(Text& out, std::int64_t n);

// count copies of the first byte of text.
Text Repeat(Pos count, std::string_view text);

}  // namespace kep

#endif  // KEP_TEXT_TEXT_H_
