#include "run/line_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kep {
namespace {

// Keeps each write apart.
class Writes : public OutputStream {
 public:
  bool Write(const char* data, std::size_t size) override {
    writes.emplace_back(data, size);
    return true;
  }
  std::vector<std::string> writes;
};

// Every write ends at a line end and holds whole lines up to the piece;
// only a line longer than the piece makes a longer write, of itself alone.
void ExpectWholeLines(const std::vector<std::string>& writes, std::size_t piece) {
  for (const std::string& write : writes) {
    ASSERT_TRUE(write.ends_with('\n')) << write.size();
    if (write.size() > piece) {
      EXPECT_EQ(write.find('\n'), write.size() - 1) << write.size();
    }
  }
}

// Lines written one by one and, in between, many at once from a
// LineBuffer (as lines made on other threads are), with either line end.
TEST(LineOutputTest, WritesWholeLinesOfAtMostAPipesAtomicWrite) {
  for (const bool pipe : {true, false}) {
    for (const std::string line_end : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::string(pipe ? "a pipe" : "a file") + (line_end == "\n" ? ", LF" : ", CR LF"));
      Writes out;
      std::string all;
      {
        LineOutput lines(out, pipe, line_end, false);
        LineBuffer kept;
        for (int i = 0; i < 3000; ++i) {
          // Lines of many lengths, some longer than a pipe's atomic write.
          const std::string line(static_cast<std::size_t>(i * 37 % (i % 100 == 0 ? 9000 : 300)), 'x');
          if (i / 250 % 2 == 0) {
            lines.WriteLine(line);
          } else {
            kept.WriteLine(line);
            if (i % 250 == 249) {
              lines.WriteLines(kept);
              kept.Clear();
            }
          }
          all += line + line_end;
        }
      }
      ExpectWholeLines(out.writes, WholeLinesPiece(pipe));
      std::string joined;
      for (const std::string& write : out.writes) joined += write;
      EXPECT_EQ(joined, all);
    }
  }
  EXPECT_EQ(WholeLinesPiece(true), kPipeAtomic);
}

TEST(LineOutputTest, MessagesAreWrittenAsTheyCome) {
  Writes out;
  LineOutput lines(out, true, "\n", true);
  lines.WriteLine("kep-check: one");
  EXPECT_EQ(out.writes, std::vector<std::string>{"kep-check: one\n"});
  lines.WriteLine("kep-check: two");
  EXPECT_EQ(out.writes.size(), 2u);
}

}  // namespace
}  // namespace kep
