#include "run/line_states.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/failure.h"
#include "support/memory_file_system.h"

namespace kep {
namespace {

// Where the lines are at offset, counted here a byte at a time: a CR, and a
// LF not right after one, end a line.
LineState CountedTo(const std::string& bytes, std::int64_t offset) {
  LineState at{offset, 1, 0, false};
  for (std::size_t i = 0; i < static_cast<std::size_t>(offset); ++i) {
    if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++at.line;
    if (bytes[i] == '\r' || bytes[i] == '\n') at.line_start = static_cast<std::int64_t>(i) + 1;
  }
  at.after_cr = offset > 0 && bytes[static_cast<std::size_t>(offset) - 1] == '\r';
  return at;
}

// Where the lines are at each mebibyte of a file of CRs, LFs and other
// bytes (a CR LF cut apart at a mebibyte's start), as a count a byte at a
// time gives it; the last stretch begun, whatever its length.
TEST(LineStatesTest, AreThoseOfACountFromTheStart) {
  std::mt19937 rng(5);
  for (const std::int64_t size : {std::int64_t{0}, std::int64_t{5}, LineStates::kStretch, 3 * LineStates::kStretch + 7}) {
    SCOPED_TRACE(size);
    std::string bytes(static_cast<std::size_t>(size), 'x');
    for (char& c : bytes) c = "\r\nab"[rng() % 4];
    if (size > LineStates::kStretch) {
      bytes[LineStates::kStretch - 1] = '\r';
      bytes[LineStates::kStretch] = '\n';
    }
    MemoryFileSystem fs;
    fs.Put("f", bytes);
    const std::unique_ptr<ReadFile> file = fs.OpenRead("f");
    LineStates states(*file, size);
    const LineStates::Counted& counted = states.Wait();
    EXPECT_FALSE(counted.failure);
    const auto stretches = static_cast<std::size_t>(size == 0 ? 1 : (size + LineStates::kStretch - 1) / LineStates::kStretch);
    ASSERT_EQ(counted.at.size(), stretches);
    for (std::size_t k = 0; k < stretches; ++k) {
      const LineState want = CountedTo(bytes, static_cast<std::int64_t>(k) * LineStates::kStretch);
      const LineState& got = counted.at[k];
      EXPECT_EQ(got.offset, want.offset) << k;
      EXPECT_EQ(got.line, want.line) << k;
      EXPECT_EQ(got.line_start, want.line_start) << k;
      EXPECT_EQ(got.after_cr, want.after_cr) << k;
    }
  }
}

// A read that fails: the states up to the stretch it failed in, and the
// failure.
TEST(LineStatesTest, StopAtAFailingRead) {
  MemoryFileSystem fs;
  fs.Put("checked.txt", std::string(static_cast<std::size_t>(3 * LineStates::kStretch), '\n'));
  fs.failing_read_name = "checked.txt";
  fs.failing_read_number = kPathFileAccessError;
  fs.failing_read_from = static_cast<std::size_t>(LineStates::kStretch + 100);
  const std::unique_ptr<ReadFile> file = fs.OpenRead("checked.txt");
  LineStates states(*file, 3 * LineStates::kStretch);
  const LineStates::Counted& counted = states.Wait();
  EXPECT_TRUE(counted.failure);
  ASSERT_EQ(counted.at.size(), 2u);
  EXPECT_EQ(counted.at[1].line, LineStates::kStretch + 1);
}

}  // namespace
}  // namespace kep
