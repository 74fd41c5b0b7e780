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

// The position of the leftmost occurrence of pattern at or after start, or 0.
// A start of 0 or less fails "Illegal function call".
Pos FindFrom(Pos start, std::string_view text, std::string_view pattern);
// The same for a pattern of one byte, c.
inline Pos FindFrom(Pos start, std::string_view text, char c) {
  if (start <= 0 || start > Length(text)) return FindFrom(start, text, std::string_view(&c, 1));
  const std::size_t at = text.find(c, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<Pos>(at) + 1;
}
Pos Find(std::string_view text, std::string_view pattern);

// Up to count bytes from position start; empty past the end. A negative count
// or a start of 0 or less fails "Illegal function call".
Text Substring(std::string_view text, Pos start, Pos count);

// Without trailing blanks (0x20 only): a view of the text's own bytes.
std::string_view TrimRight(std::string_view text);

// With 'a' to 'z' made upper-case; every other byte is unchanged.
Text Upper(std::string_view text);
// The same for one byte.
inline char UpperByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// A sign position (blank or '-') and the decimal digits: 5 gives " 5".
Text NumberText(Pos n);
// The most bytes a number's text takes: a sign and up to 20 digits.
inline constexpr std::size_t kNumberTextRoom = 21;
// The same at the end of out.
void AppendNumberText(Text& out, Pos n);
// The same from out on, which has room for kNumberTextRoom bytes; where it
// ends.
char* WriteNumberText(char* out, Pos n);
// before, the number's text, after, then text, at the end of out.
void AppendNumberedLine(Text& out, std::string_view before, Pos number, std::string_view after,
                        std::string_view text);
// The decimal digits of n, with '-' before them when it is negative, at
// the end of out.
void AppendNumber(Text& out, std::int64_t n);

// bytes at the end of out as printable bytes, so that a line of them never
// brings a control byte to a terminal: a backslash as \\, TAB, CR and LF
// as \t, \r and \n, every other byte below 32 and 127 as \xHH; bytes
// from 128 up (letters of the file's own code page) as they are.
void AppendPrintable(std::string& out, std::string_view bytes);

// count copies of the first byte of text.
Text Repeat(Pos count, std::string_view text);

}  // namespace kep

#endif  // KEP_TEXT_TEXT_H_
