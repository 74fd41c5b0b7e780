#include "checks/in_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kep {
namespace {

// Every part runs once, the failing ones included, before the failure of
// the lowest of them is rethrown; no part is left running.
TEST(InParallelTest, RunsEveryPartThenRethrowsTheLowestFailure) {
  for (const std::size_t parts : {0, 1, 2, 5}) {
    std::vector<std::atomic<int>> runs(parts);
    const auto work = [&](std::size_t part) {
      ++runs[part];
      if (part >= 2) throw std::runtime_error("part " + std::to_string(part));
    };
    if (parts > 2) {
      try {
        InParallel(parts, work);
        ADD_FAILURE() << "no failure rethrown";
      } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "part 2");
      }
    } else {
      InParallel(parts, work);
    }
    for (std::size_t part = 0; part < parts; ++part) EXPECT_EQ(runs[part], 1) << parts << " " << part;
  }
}

}  // namespace
}  // namespace kep
