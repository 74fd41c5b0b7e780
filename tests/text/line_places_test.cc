#include "text/line_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// The place of every offset with character columns, counted here one line
// at a time: per line, its validity, then a column a character (or a byte).
std::vector<LinePlace> CharPlaces(const std::string& bytes) {
  std::vector<LinePlace> want(bytes.size() + 1);
  std::int64_t line = 1;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const bool valid = IsValidUtf8(std::string_view(bytes).substr(start, end - start));
    std::int64_t column = 1;
    for (std::size_t at = start; at <= end; ++at) {
      want[at] = LinePlace{line, column};
      if (at < end) {
        const bool continues = valid && at + 1 < end && (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) == 0x80;
        if (!continues) ++column;
      }
    }
    if (end == bytes.size()) break;
    // A CR LF is one line end, the LF taking no column.
    std::size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') {
      want[next] = LinePlace{line + 1, 1};
      ++next;
    }
    ++line;
    start = next;
  }
  return want;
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
    const std::unique_ptr<ReadFile> file = fs.OpenRead("f");
    LinePlaces places(*file);
    const unsigned steps = round % 2 == 0 ? 8 : 300;  // close places, and far ones
    for (std::size_t offset = 0; offset <= bytes.size(); offset += 1 + rng() % steps) {
      const LinePlace got = places.At(static_cast<std::int64_t>(offset));
      ASSERT_EQ(got.line, want[offset].line) << "round " << round << ", offset " << offset;
      ASSERT_EQ(got.column, want[offset].column) << "round " << round << ", offset " << offset;
    }
  }
}

// A file cut into stretches at random places, CR LFs cut apart among them:
// each stretch placed by places of its own that go on from where a count
// of the file left the lines at its start places its offsets as a count
// from the start places them, with columns of bytes and of characters; an
// offset past the end at the end.
TEST(LinePlacesTest, GoOnFromWhereACountLeftTheLines) {
  std::mt19937 rng(11);
  const std::string pieces[] = {"a", " ", "\xc3\xa4", "\xe2\x82\xac", "\xe4", "\r\n", "\n", "\r", "\r\n\r", "\n\n"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // Some longer than one of the in-memory file system's short reads.
    for (int i = static_cast<int>(round % 10 == 0 ? 4000 : rng() % 80); i > 0; --i) {
      bytes += pieces[rng() % std::size(pieces)];
    }
    MemoryFileSystem fs;
    fs.Put("f", bytes);
    const std::unique_ptr<ReadFile> file = fs.OpenRead("f");
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::vector<std::int64_t> cuts{0, size + 3};
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) cuts.push_back(static_cast<std::int64_t>(rng() % (bytes.size() + 1)));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (const ColumnUnit unit : {ColumnUnit::kByte, ColumnUnit::kChar}) {
      const std::vector<LinePlace> want = unit == ColumnUnit::kByte ? Naive(bytes) : CharPlaces(bytes);
      LinePlaces counter(*file);
      for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        LinePlaces places(*file, unit, counter.StateAt(cuts[i]));
        for (std::int64_t offset = cuts[i]; offset < cuts[i + 1]; ++offset) {
          const bool inside = offset < size && (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80;
          if (unit == ColumnUnit::kChar && inside) continue;
          const LinePlace got = places.At(offset);
          const LinePlace& wanted = want[static_cast<std::size_t>(std::min(offset, size))];
          ASSERT_EQ(std::make_pair(got.line, got.column), std::make_pair(wanted.line, wanted.column))
              << ::testing::PrintToString(bytes) << " from " << cuts[i] << " at " << offset;
        }
      }
      EXPECT_EQ(counter.StateAt(cuts.back()).offset, size);
    }
  }
}

// Character columns: UTF-8 characters on a line that is valid UTF-8,
// bytes on one that is not; the end of a text after its first line's
// characters. Counted here one line at a time.
TEST(LinePlacesTest, CountCharactersOnValidUtf8Lines) {
  std::mt19937 rng(30);
  const std::string pieces[] = {"a", "\t", " ", "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                "\xe4", "\x80", "\xed\xa0\x80", "\r\n", "\n", "\r"};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = static_cast<int>(rng() % 60); i > 0; --i) bytes += pieces[rng() % std::size(pieces)];
    const std::vector<LinePlace> want = CharPlaces(bytes);
    MemoryFileSystem fs;
    fs.Put("f", bytes);
    const std::unique_ptr<ReadFile> file = fs.OpenRead("f");
    LinePlaces places(*file, ColumnUnit::kChar);
    for (std::size_t offset = 0; offset <= bytes.size(); offset += 1 + rng() % 3) {
      // Places inside a character are not asked for.
      if (offset < bytes.size() && (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80) continue;
      const LinePlace got = places.At(static_cast<std::int64_t>(offset));
      ASSERT_EQ(std::make_pair(got.line, got.column), std::make_pair(want[offset].line, want[offset].column))
          << ::testing::PrintToString(bytes) << " at " << offset;
    }
  }
  // The end of a text: its first line's characters after its column.
  MemoryFileSystem fs;
  fs.Put("f", "ab \xc3\xa4\xe2\x82\xac x\r\n\xe4 y");
  const std::unique_ptr<ReadFile> file = fs.OpenRead("f");
  LinePlaces chars(*file, ColumnUnit::kChar);
  const LinePlace euro = chars.At(3);
  EXPECT_EQ(euro.column, 4);
  EXPECT_EQ(chars.ColumnAfter(euro, "\xc3\xa4\xe2\x82\xac x\r\nmore"), 8);
  const LinePlace y = chars.At(14);
  EXPECT_EQ(std::make_pair(y.line, y.column), std::make_pair(std::int64_t{2}, std::int64_t{3}));
  EXPECT_EQ(chars.ColumnAfter(y, "y"), 4);
}

}  // namespace
}  // namespace kep
