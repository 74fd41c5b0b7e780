/*
 * Works on byte strings by 1-based position: a position becomes an index by taking 1 off, and 0
 * stands for nothing found. Positions and counts out of range throw a Failure before any result is
 * built. Signed number texts go through WriteNumberText into a small stack array and from there to
 * the end of the caller's string, so a line can grow in one buffer.
 */
#include "text/text.h"

#include <array>
#include <charconv>

#include "platform/failure.h"

namespace kep {

Pos FindFrom(Pos start, std::string_view text, std::string_view pattern) {
  if (start <= 0) throw Failure(kIllegalFunctionCall);
  if (text.empty()) return 0;
  // An empty pattern matches at start itself while that lies in the text: in "abc", 3 gives 3 and
  // 4 gives 0.
  if (pattern.empty()) return start <= Length(text) ? start : 0;
  if (start > Length(text)) return 0;
  size_t at = text.find(pattern, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<Pos>(at) + 1;
}

Pos Find(std::string_view text, std::string_view pattern) {
  return FindFrom(1, text, pattern);
}

Text Substring(std::string_view text, Pos start, Pos count) {
  if (count < 0 || start <= 0) throw Failure(kIllegalFunctionCall);
  if (start > Length(text)) return Text();
  // substr cuts count to what is left, so "abc" from 2 for 10 gives "bc"; the check above keeps it
  // from throwing past the end.
  return Text(text.substr(static_cast<size_t>(start - 1),
                          static_cast<size_t>(count)));
}

std::string_view TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

Text Upper(std::string_view text) {
  Text upper(text);
  for (char& c : upper) c = UpperByte(c);
  return upper;
}

void AppendNumber(Text& out, std::int64_t n) {
  char digits[24];
  char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

char* WriteNumberText(char* out, Pos n) {
  // The sign position: a blank before a number that has no '-'.
  if (n >= 0) *out++ = ' ';
  // The lowest 64-bit value needs '-' and 19 digits, 20 bytes, which is just what is left after a
  // blank, so the conversion cannot run out of room.
  return std::to_chars(out, out + kNumberTextRoom - 1, n).ptr;
}

void AppendNumberText(Text& out, Pos n) {
  char text[kNumberTextRoom];
  out.append(text, static_cast<std::size_t>(WriteNumberText(text, n) - text));
}

void AppendNumberedLine(Text& out, std::string_view before, Pos number, std::string_view after,
                        std::string_view text) {
  // Room for the longest number, so the appends below need no further allocation. It may move
  // out's bytes, so none of the views may point into out.
  out.reserve(out.size() + before.size() + kNumberTextRoom + after.size() + text.size());
  out += before;
  AppendNumberText(out, number);
  out += after;
  out += text;
}

Text NumberText(Pos n) {
  Text text;
  AppendNumberText(text, n);
  return text;
}

namespace {

// The bytes shown as they are.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x100; ++c) plain[static_cast<std::size_t>(c)] = c != 0x7F && c != '\\';
  return plain;
}();

}  // namespace

void AppendPrintable(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t from = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (kPlain[byte]) continue;
    // Plain bytes are copied in runs, with from at the first one not yet copied: for "ab", TAB,
    // "c", this adds "ab" and the append after the loop adds "c".
    out.append(bytes.data() + from, at - from);
    from = at + 1;
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(bytes.data() + from, bytes.size() - from);
}

Text Repeat(Pos count, std::string_view text) {
  // An empty text fails even for a count of 0, as there is no first byte to take.
  if (count < 0 || text.empty()) throw Failure(kIllegalFunctionCall);
  return Text(static_cast<size_t>(count), text[0]);
}

}  // namespace kep
