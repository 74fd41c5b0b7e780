#include "text/item_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <string_view>
#include <vector>

#include "support/string_source.h"
#include "platform/failure.h"

namespace kep {
namespace {

// The items of a reading loop, with a given reader buffer size.
std::vector<std::string> ItemsWith(const std::string& bytes, std::size_t buffer) {
  StringSource source(bytes);
  ItemReader reader(source, buffer);
  std::vector<std::string> items;
  while (!reader.AtEnd()) items.push_back(reader.ReadItem());
  return items;
}

using Items = std::vector<std::string>;
std::string B(const char* s, std::size_t n) { return std::string(s, n); }

struct Case {
  const char* name;
  std::string bytes;
  Items items;
};

TEST(ItemReaderTest, ByteRules) {
  const Case cases[] = {
      {"commas cut a line", "red,green,blue\r\n", {"red", "green", "blue"}},
      {"a trailing comma gives an empty item", "red,green,blue,\r\n",
       {"red", "green", "blue", ""}},
      {"an empty line is one empty item", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a line of blanks is one empty item", "a\r\n   \r\nb", {"a", "", "b"}},
      {"blanks before a comma or a line end are dropped", "a  ,b \r\nc", {"a", "b", "c"}},
      {"blanks and TABs around are dropped, trailing TABs stay",
       "  \t x y  \r\n\tz\t \r\n", {"x y", "z\t"}},
      {"a quoted item keeps commas and its blanks", "\" a, b \",c\r\n",
       {" a, b ", "c"}},
      {"a quoted item runs over lines", "\"one\r\ntwo\"\r\nthree\r\n",
       {"one\r\ntwo", "three"}},
      {"an unclosed quote runs to the end", "\"one\r\ntwo\r\n",
       {"one\r\ntwo\r\n"}},
      {"after the closing quote: blanks, then a comma", "\"a\"  ,b", {"a", "b"}},
      {"after the closing quote: other bytes start the next item",
       "\"a\"b,c\r\n", {"a", "b", "c"}},
      {"after the closing quote: a CR alone", "\"a\"\rb", {"a", "b"}},
      {"after the closing quote: a CR LF, then a quoted item",
       "\"a\"\r\n\"b ???, c\"\r\n", {"a", "b ???, c"}},
      {"a quote inside an unquoted item is kept", "say \"hi\" now\r\n",
       {"say \"hi\" now"}},
      {"a quote after leading TABs makes a quoted text instead",
       "\t\"a b\" c\r\nd", {"a b", "d"}},
      {"with no second quote, all after it, trailing blanks too",
       "\t\"a b  ,c", {"a b  ", "c"}},
      {"LF-only line ends join lines", "one\ntwo\nthree,x\n", {"onetwothree", "x"}},
      {"LFs and one CR after them are dropped", "a\n\n\rb\r\n", {"ab"}},
      {"a LF right after a dropped CR is collected", "a\n\r\nb\r\n", {"a\nb"}},
      {"a leading collected LF is trimmed", "\n\r\nb\r\n", {"b"}},
      {"a collected LF hides a quote from the quote test",
       "\n\r\n\"q\r\n", {"\"q"}},
      {"CR alone ends lines", "a\rb\rc", {"a", "b", "c"}},
      {"a LF after a CR LF is dropped", "a\r\n\nb\r\n", {"a", "b"}},
      {"NULs are dropped", B("a\0b,\"c\0d\"\0\r\n", 12), {"ab", "cd", ""}},
      {"Ctrl-Z is the end", "a,b\x1A,c\r\nd", {"a", "b"}},
      {"Ctrl-Z first is an empty file", "\x1A" "abc", {}},
      {"Ctrl-Z ends a quoted item", "\"ab\x1A" "cd\"", {"ab"}},
      {"the last line needs no line end", "a\r\nb", {"a", "b"}},
      {"blanks alone before the end are no item", "a\r\n   ", {"a"}},
      {"blanks alone before Ctrl-Z are no item", "a,  \x1A", {"a"}},
      {"an empty file", "", {}},
      {"bytes above 0x7F pass through", "\xe4\xf6\xfc,\xff", {"\xe4\xf6\xfc", "\xff"}},
  };
  for (const Case& c : cases) {
    for (std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{1 << 16}}) {
      EXPECT_EQ(ItemsWith(c.bytes, buffer), c.items)
          << c.name << " (buffer " << buffer << ")";
    }
  }
}

// What a reading loop gives: the items, each with where it starts, its
// first kept byte and whether it was quoted, the failure that ended it, and
// what the reader dropped or stopped at (the NULs, the first of them, the
// Ctrl-Z, an unclosed quote and its lines).
struct Outcome {
  Items items;
  std::vector<std::int64_t> places;
  int failure = 0;
  std::int64_t nuls = 0, first_nul = -1, ctrl_z = -1, unclosed = -1, unclosed_lines = 0;
  bool operator==(const Outcome&) const = default;
  // The offsets of the same reading after before bytes more.
  void PlaceAfter(std::int64_t before) {
    for (std::int64_t* offset : {&first_nul, &ctrl_z, &unclosed}) {
      if (*offset >= 0) *offset -= before;
    }
  }
};

Outcome Read(std::string_view bytes, std::size_t buffer, std::size_t piece) {
  StringSource source(bytes, piece);
  ItemReader reader(source, buffer);
  Outcome outcome;
  try {
    while (!reader.AtEnd()) {
      outcome.items.emplace_back(reader.Next());
      outcome.places.insert(outcome.places.end(),
                            {reader.item_start(), reader.kept_start(), reader.quoted()});
    }
  } catch (const Failure& failure) {
    outcome.failure = failure.number();
  }
  outcome.nuls = reader.nuls();
  outcome.first_nul = reader.first_nul();
  outcome.ctrl_z = reader.ctrl_z();
  outcome.unclosed = reader.unclosed_quote();
  outcome.unclosed_lines = reader.unclosed_lines();
  return outcome;
}

// Random bytes of the kinds the rules name, mostly short runs of them.
std::string RandomBytes(std::mt19937& rng, std::size_t size) {
  static constexpr char kBytes[] = {'a', 'b', '?', ';', ' ', ' ', '\t', ',', ',', '"', '"',
                                    '\r', '\r', '\n', '\n', '\0', '\x1a', '\xe4'};
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    // Ctrl-Z ends the file: seldom, or little after it would be read.
    char c = kBytes[rng() % sizeof kBytes];
    if (c == '\x1a' && rng() % 8 != 0) c = 'a';
    bytes += c;
  }
  return bytes;
}

// The reader hands most items out as views into its buffer (its fast path)
// and collects the rest byte by byte; a buffer of one byte holds no item
// whole, so every item is collected. The fast path must read as the
// collecting one: the same items, places and failure for random bytes, at
// every buffer size the tests use, and with each sample at every position
// across the 64 KiB mark of a full-size buffer, after lines that end there.
TEST(ItemReaderTest, TheFastPathReadsAsTheByteByByteOne) {
  std::mt19937 rng(2026);
  constexpr std::size_t kMark = ItemReader::kReadSize;
  for (int sample = 0; sample < 300; ++sample) {
    const std::string bytes = RandomBytes(rng, 1 + rng() % 40);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const Outcome byte_by_byte = Read(bytes, 1, 1);
    for (const std::size_t buffer : {std::size_t{2}, std::size_t{3}, std::size_t{7},
                                     std::size_t{64}, std::size_t{4093}, kMark}) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, static_cast<std::size_t>(-1)}) {
        ASSERT_EQ(Read(bytes, buffer, piece), byte_by_byte) << "buffer " << buffer << ", piece " << piece;
      }
    }
    // Lines up to the mark less shift bytes, of ten bytes but the last (of
    // two to eleven): their items, then the sample's, placed after them.
    for (std::size_t shift = 0; shift <= bytes.size() + 1; ++shift) {
      const std::size_t before = kMark - shift;
      std::string file;
      file.reserve(before + bytes.size());
      std::size_t lines = 1;
      for (; before - file.size() >= 12; ++lines) file += "12345678\r\n";
      file += std::string(before - file.size() - 2, 'y') + "\r\n";
      file += bytes;
      Outcome read = Read(file, kMark, static_cast<std::size_t>(-1));
      ASSERT_GE(read.items.size(), lines);
      read.items.erase(read.items.begin(), read.items.begin() + static_cast<std::ptrdiff_t>(lines));
      read.places.erase(read.places.begin(), read.places.begin() + static_cast<std::ptrdiff_t>(3 * lines));
      for (std::size_t i = 0; i < read.places.size(); i += 3) {
        read.places[i] -= static_cast<std::int64_t>(before);
        read.places[i + 1] -= static_cast<std::int64_t>(before);
      }
      read.PlaceAfter(static_cast<std::int64_t>(before));
      ASSERT_EQ(read, byte_by_byte) << "the sample " << shift << " bytes before the mark";
    }
  }
}

// What the reader drops or stops at, where it finds it: NULs (also in a
// quoted item), the Ctrl-Z that ends the reading (also inside a quoted
// item, or after blanks), and a quoted item that the end ends unclosed,
// with the lines it takes.
TEST(ItemReaderTest, TellsWhatItDropsAndWhereItStopped) {
  struct Expected {
    const char* name;
    std::string bytes;
    std::int64_t nuls, first_nul, ctrl_z, unclosed, unclosed_lines;
  };
  const Expected cases[] = {
      {"nothing", "a,b\r\n\"c\"\r\n", 0, -1, -1, -1, 0},
      {"NULs", B("a\0b,\"c\0d\"\0\r\n", 12), 3, 1, -1, -1, 0},
      {"a Ctrl-Z", "a,b\r\n\x1A" "c\r\n", 0, -1, 5, -1, 0},
      {"a Ctrl-Z after blanks", "a,   \x1A" "c", 0, -1, 5, -1, 0},
      {"a Ctrl-Z first", "\x1A" "abc", 0, -1, 0, -1, 0},
      {"an unclosed quote", "a\r\n\"b\r\nc\nd\re\r\n", 0, -1, -1, 3, 4},
      {"an unclosed quote on its last line", "\"b", 0, -1, -1, 0, 1},
      {"an unclosed quote ended by Ctrl-Z", "x, \"b\r\n\x1A" "c\"", 0, -1, 7, 3, 1},
      {"a quote that closes at the end", "\"b\r\nc\"", 0, -1, -1, -1, 0},
  };
  for (const Expected& c : cases) {
    for (std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{1 << 16}}) {
      const Outcome outcome = Read(c.bytes, buffer, static_cast<std::size_t>(-1));
      EXPECT_EQ(std::make_tuple(outcome.nuls, outcome.first_nul, outcome.ctrl_z, outcome.unclosed,
                                outcome.unclosed_lines),
                std::make_tuple(c.nuls, c.first_nul, c.ctrl_z, c.unclosed, c.unclosed_lines))
          << c.name << " (buffer " << buffer << ")";
    }
  }
}

TEST(ItemReaderTest, ReadingPastTheEndFails) {
  StringSource source("a");
  ItemReader reader(source);
  EXPECT_EQ(reader.ReadItem(), "a");
  EXPECT_TRUE(reader.AtEnd());
  try {
    reader.ReadItem();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), kInputPastEnd);
  }
}

int ReadFailure(const std::string& bytes) {
  StringSource source(bytes);
  ItemReader reader(source, 1000);
  try {
    while (!reader.AtEnd()) reader.ReadItem();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

TEST(ItemReaderTest, TheLimitAppliesToTheFinishedItem) {
  const std::string max(32767, 'x');
  EXPECT_EQ(ReadFailure(max), 0);
  EXPECT_EQ(ReadFailure(max + "x"), kIllegalFunctionCall);
  EXPECT_EQ(ReadFailure("\"" + max + "\""), 0);
  EXPECT_EQ(ReadFailure("\"" + max + "x"), kIllegalFunctionCall);
  // Blanks and TABs trimmed away and NULs dropped do not count.
  EXPECT_EQ(ReadFailure(std::string(40000, ' ') + "\t" + max + std::string(40000, ' ')), 0);
  EXPECT_EQ(ReadFailure(max + std::string(40000, '\0') + "\r\n"), 0);
  // Inner blanks do.
  EXPECT_EQ(ReadFailure(max + std::string(10, ' ') + "x"), kIllegalFunctionCall);
  // The quoted text instead: only what lies between the quotes.
  EXPECT_EQ(ReadFailure("\t\"" + max + "\"" + std::string(50000, 'y')), 0);
  EXPECT_EQ(ReadFailure("\t\"" + max + " "), kIllegalFunctionCall);
}

TEST(ItemReaderTest, TellsWhereTheItemStarts) {
  StringSource source("ab,  cd\r\n\"ef\"");
  ItemReader reader(source);
  reader.ReadItem();
  EXPECT_EQ(reader.item_start(), 0);
  reader.ReadItem();
  EXPECT_EQ(reader.item_start(), 5);
  reader.ReadItem();
  EXPECT_EQ(reader.item_start(), 9);
}

}  // namespace
}  // namespace kep
