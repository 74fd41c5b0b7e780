#include "run/deferred_lines.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace kep {
namespace {

class Recorded : public LineSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Lines kept with their items come out in order, item by item, whether they
// stayed in memory or went to the temporary file (never one of the folder),
// or a line began in the file and ends in memory; numbered lines numbered
// on; once passed on, lines go straight through.
TEST(DeferredLinesTest, ReleasedItemByItemFromMemoryAndTheTemporaryFile) {
  for (std::size_t memory : {std::size_t{1} << 20, std::size_t{64}, std::size_t{100}}) {
    SCOPED_TRACE(memory);
    MemoryFileSystem fs;
    DeferredLines lines(fs, memory);
    std::vector<std::pair<int, std::string>> kept;
    for (int item = 1; item <= 300; ++item) {
      lines.SetItem(item);
      // Items that write nothing, one line, several; short and long lines.
      for (int n = 0; n < item % 4; ++n) {
        const std::string line = std::to_string(item) + ":" + std::string(item * 7 % 2000, 'x');
        lines.WriteLine(line);
        kept.emplace_back(item, line);
      }
      // A numbered line is numbered on from NumberFrom's number when it is
      // given out.
      if (item % 5 == 0) {
        lines.WriteNumberedLine("Line ", item * 2, " = ", std::string(item % 300, 'q'));
        kept.emplace_back(item, "Line  " + std::to_string(1000 + item * 2) + " = " + std::string(item % 300, 'q'));
      }
    }
    EXPECT_EQ(fs.temporaries, memory < 1000 ? 1 : 0);
    EXPECT_TRUE(fs.ListNames().empty());
    Recorded out;
    std::vector<std::string> want;
    std::size_t next = 0;
    lines.NumberFrom(1000);
    for (int item = 1; item <= 300; ++item) {
      lines.ReleaseUpTo(item, out);
      while (next < kept.size() && kept[next].first <= item) want.push_back(kept[next++].second);
      ASSERT_EQ(out.lines, want) << "after item " << item;
    }
    lines.PassOn(out);
    lines.WriteLine("after the last item");
    EXPECT_EQ(out.lines.back(), "after the last item");
    lines.WriteNumberedLine("Line ", 7, " : ", "x");
    EXPECT_EQ(out.lines.back(), "Line  1007 : x");
  }
}

}  // namespace
}  // namespace kep
