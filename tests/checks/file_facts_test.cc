#include "checks/file_facts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "checks/findings.h"
#include "support/string_source.h"
#include "text/item_reader.h"

namespace kep {
namespace {

// Bytes read by an item reader that watches them: their facts as the
// watch sees them, the rest seen after, and the NULs and the Ctrl-Z the
// reader itself counted (how many NULs, the first, the Ctrl-Z).
struct Read {
  FileFacts facts;
  std::tuple<std::int64_t, std::int64_t, std::int64_t> reader;
};
Read ReadWatched(const std::string& bytes, std::size_t buffer) {
  Read read;
  StringSource source(bytes);
  ItemReader reader(source, buffer);
  reader.SetWatch(&read.facts);
  while (!reader.AtEnd()) reader.Next();
  StringSource again(bytes);
  if (read.facts.seen() < static_cast<std::int64_t>(bytes.size())) read.facts.SeeTheRest(again);
  read.reader = std::make_tuple(reader.nuls(), reader.first_nul(), reader.ctrl_z());
  return read;
}
FileFacts FactsOf(const std::string& bytes, std::size_t buffer) { return ReadWatched(bytes, buffer).facts; }
// The facts' NULs and Ctrl-Z, and the lines after it.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> NulsAndCtrlZ(const FileFacts& facts) {
  return std::make_tuple(facts.nuls(), facts.first_nul(), facts.ctrl_z(), facts.lines_after_ctrl_z());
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

// The NUL bytes and the Ctrl-Z of the facts are those the reader drops and
// stops at, by its own rules, at every buffer size and across the 64 KiB
// read mark; after the Ctrl-Z, the lines with text are counted as a plain
// loop counts them.
TEST(FileFactsTest, TheReadersNulsAndCtrlZ) {
  std::mt19937 rng(29);
  static constexpr char kBytes[] = {'a', ' ', ',', '"', '\r', '\n', '\0', '\0', '\x1a', '\t'};
  for (int sample = 0; sample < 400; ++sample) {
    std::string bytes;
    for (std::size_t i = 1 + rng() % 60; i > 0; --i) bytes += kBytes[rng() % sizeof kBytes];
    SCOPED_TRACE(::testing::PrintToString(bytes));
    // The lines with text after the first Ctrl-Z, plainly.
    std::int64_t after = 0;
    const std::size_t z = bytes.find('\x1a');
    if (z != std::string::npos) {
      bool text = false;
      for (char c : bytes.substr(z + 1)) {
        if (c == '\r' || c == '\n') {
          after += text;
          text = false;
        } else if (c != ' ' && c != '\x1a') {
          text = true;
        }
      }
      after += text;
    }
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                                     ItemReader::kReadSize}) {
      const Read read = ReadWatched(bytes, buffer);
      if (!read.facts.encoding().empty()) continue;
      ASSERT_EQ(NulsAndCtrlZ(read.facts), std::tuple_cat(read.reader, std::make_tuple(after))) << "buffer " << buffer;
    }
    // After lines that end at the 64 KiB mark less a few bytes.
    for (std::size_t shift = 0; shift <= bytes.size(); shift += 3) {
      const std::size_t before = ItemReader::kReadSize - shift;
      std::string file;
      while (before - file.size() >= 12) file += "12345678\r\n";
      file += std::string(before - file.size() - 2, 'y') + "\r\n" + bytes;
      const Read read = ReadWatched(file, ItemReader::kReadSize);
      ASSERT_EQ(NulsAndCtrlZ(read.facts), std::tuple_cat(read.reader, std::make_tuple(after)))
          << shift << " bytes before the mark";
    }
  }
}

// The encodings, told by their marks or by where their NULs are; bytes
// that only hold some NULs are none.
TEST(FileFactsTest, TellsAnEncoding) {
  const auto utf16le = [](std::string_view text) {
    std::string bytes;
    for (char c : text) bytes += std::string{c, '\0'};
    return bytes;
  };
  const auto utf32be = [](std::string_view text) {
    std::string bytes;
    for (char c : text) bytes += std::string{'\0', '\0', '\0', c};
    return bytes;
  };
  // Ten letters, of which some are beyond Latin-1 (a byte that is not NUL
  // where the others have one): nine of ten are enough, eight are not.
  const auto beyond = [&](int letters) {
    std::string bytes = utf16le("@s_main, Hello");
    for (int i = 0; i < letters; ++i) bytes[2 * i + 1] = '\x04';
    return bytes.substr(0, 20);
  };
  struct Case {
    std::string bytes;
    std::string_view encoding;
    std::int64_t told_by;
  };
  const Case cases[] = {
      {"\xff\xfe" + utf16le("@s_main\r\n"), "UTF-16 LE", kByByteOrderMark},
      {std::string("\xfe\xff\0@\0s", 6), "UTF-16 BE", kByByteOrderMark},
      {std::string("\xff\xfe\0\0@\0\0\0", 8), "UTF-32 LE", kByByteOrderMark},
      {std::string("\0\0\xfe\xff\0\0\0@", 8), "UTF-32 BE", kByByteOrderMark},
      {utf16le("@s_main, Hello there\r\n"), "UTF-16 LE", kByNulBytes},
      {std::string("\0@\0s\0_\0m\0a\0i\0n", 14), "UTF-16 BE", kByNulBytes},
      {utf32be("@s_main\r\n"), "UTF-32 BE", kByNulBytes},
      {utf32be("@s_main\r\n").substr(3), "UTF-32 LE", kByNulBytes},
      // An odd byte at the end is no letter's.
      {utf16le("@s_main\r\n") + "x", "UTF-16 LE", kByNulBytes},
      {beyond(1), "UTF-16 LE", kByNulBytes},
      {beyond(2), "", 0},
      {std::string("ab\0c ???\r\n", 10), "", 0},
      {std::string(64, '\0'), "", 0},
      {"plain text\r\n", "", 0},
  };
  for (const Case& c : cases) {
    const FileFacts facts = FactsOf(c.bytes, ItemReader::kReadSize);
    EXPECT_EQ(facts.encoding(), c.encoding) << ::testing::PrintToString(c.bytes);
    if (!c.encoding.empty()) {
      EXPECT_EQ(facts.encoding_told_by(), c.told_by) << ::testing::PrintToString(c.bytes);
      // Its NULs and LFs are the halves of its letters.
      EXPECT_EQ(facts.nuls(), 0);
      EXPECT_EQ(facts.lone_lfs(), 0);
    }
  }
  EXPECT_TRUE(FactsOf(std::string(64, '\0'), 7).nuls_alone());
}

}  // namespace
}  // namespace kep
