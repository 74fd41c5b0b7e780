#include "text/line_places.h"

#include <gtest/gtest.h>

#include <random>

#include "checks/file_facts.h"
#include "support/memory_file_system.h"

namespace kep {
namespace {

// The place of every offset, counted one byte at a time.
std::vector<LinePlace> Naive(const std::string& bytes) {
  std::vector<LinePlace> places;
  LinePlace place;
  bool after_cr = false;
  for (char c : bytes) {
    places.push_back(place);
    if (c == '\r' || (c == '\n' && !after_cr)) {
      ++place.line;
      place.column = 1;
    } else if (c != '\n') {
      ++place.column;
    }
    after_cr = c == '\r';
  }
  places.push_back(place);
  return places;
}

// Random files of CRs, LFs and other bytes, read in the in-memory file
// system's short pieces: every offset asked for in order is placed as the
// byte-by-byte count places it.
TEST(LinePlacesTest, AgreeWithACountByteByByte) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(1 + rng() % 20000, 'x');
    for (char& c : bytes) c = "\r\n\r\nxyz \t"[rng() % 9];
    MemoryFileSystem fs;
    fs.Put("f", bytes);
    const std::vector<LinePlace> want = Naive(bytes);
    LinePlaces places(fs.OpenRead("f"));
    const unsigned steps = round % 2 == 0 ? 8 : 300;  // close places, and far ones
    for (std::size_t offset = 0; offset <= bytes.size(); offset += 1 + rng() % steps) {
      const LinePlace got = places.At(static_cast<std::int64_t>(offset));
      ASSERT_EQ(got.line, want[offset].line) << "round " << round << ", offset " << offset;
      ASSERT_EQ(got.column, want[offset].column) << "round " << round << ", offset " << offset;
    }
  }
}

// The lines that end in LF alone, and a byte order mark, told from the
// bytes in pieces of any size; nothing after a Ctrl-Z counts.
TEST(FileFactsTest, LoneLfsAndAByteOrderMarkInPiecesOfAnySize) {
  struct Case {
    std::string bytes;
    std::int64_t lone, first;
    bool mark;
  } cases[] = {
      {"a\r\nb\r\n", 0, -1, false},
      {"a\nb\r\nc\n", 2, 1, false},
      {"a\r\n\nb", 1, 3, false},                // a LF after a CR LF
      {"\n", 1, 0, false},
      {"\xef\xbb\xbf@s_main\r\n", 0, -1, true},
      {"\xef\xbb@", 0, -1, false},
      {"x\xef\xbb\xbf", 0, -1, false},           // not at the start
      {"a\r\nb\x1a\nc\n", 0, -1, false},         // after the Ctrl-Z
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {1, 2, 3, 1000}) {
      FileFacts form;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        const std::string part = c.bytes.substr(at, piece);
        form.Saw(part.data(), part.size());
      }
      EXPECT_EQ(form.lone_lfs(), c.lone) << c.bytes << " in pieces of " << piece;
      EXPECT_EQ(form.first_lone_lf(), c.first) << c.bytes << " in pieces of " << piece;
      EXPECT_EQ(form.byte_order_mark(), c.mark) << c.bytes << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kep
