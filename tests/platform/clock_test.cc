#include "platform/clock.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kep {
namespace {

auto Fields(const CivilTime& t) {
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Whatever the machine's time zone: find the instant that is 23:59:59 local
// time on 31 December 2026 and see half a second more carry into the year.
TEST(ClockTest, RoundingCarriesIntoTheNextYear) {
  const std::int64_t noon_utc = 1798718400;  // 2026-12-31 12:00:00 UTC
  const CivilTime there = LocalTimeAt(noon_utc, 0);
  ASSERT_EQ(Fields(there), std::make_tuple(2026, 12, 31, there.hour, there.minute, there.second))
      << "a time zone more than twelve hours from UTC";
  const std::int64_t last_second =
      noon_utc + (23 - there.hour) * 3600 + (59 - there.minute) * 60 + (59 - there.second);

  EXPECT_EQ(Fields(LocalTimeAt(last_second, 499'999'999)), std::make_tuple(2026, 12, 31, 23, 59, 59));
  EXPECT_EQ(Fields(LocalTimeAt(last_second, 500'000'000)), std::make_tuple(2027, 1, 1, 0, 0, 0));
  EXPECT_EQ(Fields(LocalTimeAt(last_second - 1, 600'000'000)), std::make_tuple(2026, 12, 31, 23, 59, 59));
}

}  // namespace
}  // namespace kep
