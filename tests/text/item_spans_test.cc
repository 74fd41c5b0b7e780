#include "text/item_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/memory_file_system.h"
#include "support/string_source.h"

namespace kep {
namespace {

// What a read gives: the items with their places, then how it ended.
struct Outcome {
  std::vector<std::string> items;
  std::vector<std::int64_t> places;  // kept, start of each item
  int failure = 0;                   // its number, 0 for none
  bool failed_in_item = false;
  std::int64_t unclosed_quote = -1, unclosed_lines = 0;
  bool operator==(const Outcome&) const = default;
};

struct Collect {
  Outcome* into;
  void Item(std::string_view item, ItemPlace place, std::int64_t) {
    into->items.emplace_back(item);
    into->places.push_back(place.kept);
    into->places.push_back(place.start);
  }
};

// A file whose reads fail where they would take the byte at bad (a bad
// block of a disk), each read as large as asked.
class BadByteFile : public ReadFile {
 public:
  BadByteFile(const std::string& bytes, std::int64_t bad) : bytes_(bytes), bad_(bad) {}
  FileInfo Info() override { return FileInfo{}; }
  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t got = ReadAt(next_, buffer, capacity);
    next_ += static_cast<std::int64_t>(got);
    return got;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t capacity) override {
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t got = at < bytes_.size() ? std::min(capacity, bytes_.size() - at) : 0;
    if (offset <= bad_ && bad_ < offset + static_cast<std::int64_t>(got)) throw Failure(kPathFileAccessError);
    std::copy_n(bytes_.data() + at, got, buffer);
    return got;
  }

 private:
  const std::string& bytes_;
  std::int64_t bad_;
  std::int64_t next_ = 0;
};

// One read from the start, as a pass's reading loop goes.
Outcome OneRead(const std::string& bytes, std::int64_t bad = -1) {
  Outcome outcome;
  StringSource text(bytes);
  BadByteFile file(bytes, bad);
  ByteSource& source = bad < 0 ? static_cast<ByteSource&>(text) : file;
  ItemReader reader(source);
  bool in_item = false;
  try {
    while (!reader.AtEnd()) {
      in_item = true;
      const std::string_view item = reader.Next();
      in_item = false;
      Collect{&outcome}.Item(item, reader.place(), 0);
    }
    outcome.unclosed_quote = reader.unclosed_quote();
    outcome.unclosed_lines = reader.unclosed_lines();
  } catch (const Failure& failure) {
    outcome.failure = failure.number();
    outcome.failed_in_item = in_item;
  }
  return outcome;
}

// The spans' items, span after span, up to the one whose read ended.
Outcome InSpans(const std::string& bytes, const std::vector<std::int64_t>& starts, bool threads,
                std::int64_t bad = -1) {
  MemoryFileSystem fs;
  fs.reads_beside = true;
  fs.Put("f", bytes);
  std::vector<std::unique_ptr<Outcome>> parts;
  struct Work {
    Outcome outcome;
    void Item(std::string_view item, ItemPlace place, std::int64_t number) { Collect{&outcome}.Item(item, place, number); }
    void BeforeRead() {}
  };
  const auto open = [&]() -> std::unique_ptr<ReadFile> {
    if (bad >= 0) return std::make_unique<BadByteFile>(bytes, bad);
    return fs.OpenReadBeside("f");
  };
  ItemSpans<Work> spans(open, [](std::size_t) { return std::make_unique<Work>(); }, starts);
  if (threads) spans.Start();
  Outcome all;
  while (auto* span = spans.Next()) {
    const Outcome& part = span->work->outcome;
    all.items.insert(all.items.end(), part.items.begin(), part.items.end());
    all.places.insert(all.places.end(), part.places.begin(), part.places.end());
    if (span->read.failure) {
      try {
        std::rethrow_exception(span->read.failure);
      } catch (const Failure& failure) {
        all.failure = failure.number();
      }
      all.failed_in_item = span->read.failed_in_item;
    }
    all.unclosed_quote = span->read.unclosed_quote;
    all.unclosed_lines = span->read.unclosed_lines;
  }
  return all;
}

// Lines of the kinds the reader's rules name: most end in CR LF, some in a
// lone CR or LF; quoted texts run over line ends; seldom a Ctrl-Z, and an
// item too long to hold.
std::string RandomText(std::mt19937& rng, std::size_t lines) {
  static constexpr char kBytes[] = {'a', 'b', '?', ';', ' ', ' ', '\t', ',', ',', '"',
                                    '\r', '\n', '\0', 'c', 'd', 'e', 'f', 'g'};
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t size = rng() % 30;
    for (std::size_t i = 0; i < size; ++i) text += kBytes[rng() % sizeof kBytes];
    if (rng() % 400 == 0) text += '\x1a';
    if (rng() % 300 == 0) text += std::string(static_cast<std::size_t>(kMaxItemLength) + 1, 'x');
    text += "\r\n";
  }
  return text;
}

// Wherever the spans begin, at line starts or inside items, read at once
// or in turn, the spans give what one read gives: the same items, places,
// failure and unclosed quote.
TEST(ItemSpansTest, SpansGiveWhatOneReadGives) {
  std::mt19937 rng(1225);
  for (int sample = 0; sample < 300; ++sample) {
    const std::string bytes = RandomText(rng, 1 + rng() % 200);
    const Outcome one = OneRead(bytes);
    const auto size = static_cast<std::int64_t>(bytes.size());
    MemoryFileSystem fs;
    fs.reads_beside = true;
    fs.Put("f", bytes);
    const unsigned count = 1 + rng() % 8;
    const std::vector<std::int64_t> at_lines = SpanStarts(*fs.OpenReadBeside("f"), size, count);
    ASSERT_EQ(at_lines.front(), 0);
    std::vector<std::int64_t> anywhere{0};
    for (unsigned i = 1; i < count; ++i) {
      const std::int64_t start = anywhere.back() + 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size));
      if (start < size) anywhere.push_back(start);
    }
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_EQ(InSpans(bytes, at_lines, true), one) << count << " spans at line starts";
    ASSERT_EQ(InSpans(bytes, anywhere, true), one) << anywhere.size() << " spans anywhere";
    ASSERT_EQ(InSpans(bytes, anywhere, false), one) << anywhere.size() << " spans read in turn";
  }
}

// A read that fails for a bad byte ends the spans after the items one read
// from the start gives before its read of that byte fails: the spans read
// in the same pieces, wherever they begin.
TEST(ItemSpansTest, AReadThatFailsFailsAfterTheSameItems) {
  std::mt19937 rng(2512);
  for (int sample = 0; sample < 20; ++sample) {
    std::string bytes = RandomText(rng, 20000);
    // No Ctrl-Z, nor an item too long: the read goes on to the bad byte.
    std::replace(bytes.begin(), bytes.end(), '\x1a', 'z');
    for (std::size_t at = 0; (at = bytes.find(std::string(100, 'x'), at)) != std::string::npos;) {
      bytes.erase(at, static_cast<std::size_t>(kMaxItemLength) + 1);
    }
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t bad = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size));
    const Outcome one = OneRead(bytes, bad);
    ASSERT_EQ(one.failure, kPathFileAccessError);
    std::vector<std::int64_t> starts{0};
    for (unsigned i = 1; i < 6; ++i) {
      const std::int64_t start = starts.back() + 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size / 3));
      if (start < size) starts.push_back(start);
    }
    SCOPED_TRACE("bad byte " + std::to_string(bad));
    ASSERT_EQ(InSpans(bytes, starts, true, bad), one);
  }
}

// Each span after the first begins after the first CR LF of its share; a
// share without one adds no span.
TEST(ItemSpansTest, SpansBeginAfterALineEnd) {
  MemoryFileSystem fs;
  fs.reads_beside = true;
  fs.Put("f", "aaaa\r\nbbbbbbbb\r\ncccc\ndddddddddd");
  const auto starts = SpanStarts(*fs.OpenReadBeside("f"), 31, 3);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 16}));
}

}  // namespace
}  // namespace kep
