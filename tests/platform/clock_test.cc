#include "platform/clock.h"

#include <gtest/gtest.h>

#include <tuple>

#include "checks/listing.h"
#include "support/fakes.h"

namespace kep {
namespace {

auto Fields(const CivilTime& t) {
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Half a second and more rounds up, from the one instant asked for.
TEST(ClockTest, TheHeaderTimeIsRoundedToTheNearestSecond) {
  FakeClock clock;
  for (const auto& [nanos, second] : {std::pair<std::int64_t, std::int64_t>{0, 100},
                                      {499'999'999, 100}, {500'000'000, 101}, {999'999'999, 101}}) {
    clock.instant = Instant{100, nanos};
    NowToTheSecond(clock);
    EXPECT_EQ(clock.asked, second) << nanos;
  }
}

// Whatever the machine's time zone: the second after 23:59:59 local time on
// 31 December 2026 is in the next year, so a rounded second carries into
// the minutes, the hours and the date.
TEST(ClockTest, TheLocalTimeOfTheNextSecondCarriesIntoTheNextYear) {
  const std::unique_ptr<Clock> clock = MakeSystemClock();
  const std::int64_t noon_utc = 1798718400;  // 2026-12-31 12:00:00 UTC
  const CivilTime there = clock->LocalTime(noon_utc);
  ASSERT_EQ(Fields(there), std::make_tuple(2026, 12, 31, there.hour, there.minute, there.second))
      << "a time zone more than twelve hours from UTC";
  const std::int64_t last_second =
      noon_utc + (23 - there.hour) * 3600 + (59 - there.minute) * 60 + (59 - there.second);
  EXPECT_EQ(Fields(clock->LocalTime(last_second)), std::make_tuple(2026, 12, 31, 23, 59, 59));
  EXPECT_EQ(Fields(clock->LocalTime(last_second + 1)), std::make_tuple(2027, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace kep
