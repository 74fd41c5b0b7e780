/*
 * Implements the clock on the POSIX time calls, keeping no state between them: wall time and
 * pacing come from separate system clocks.
 */
#include <time.h>

#include "platform/clock.h"

namespace kep {
namespace {

class PosixClock : public Clock {
 public:
  Instant Now() override;
  CivilTime LocalTime(std::int64_t seconds) override;
  std::int64_t MonotonicMillis() override;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<PosixClock>(); }

Instant PosixClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Instant{now.tv_sec, now.tv_nsec};
}

CivilTime PosixClock::LocalTime(std::int64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&at, &local);
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t PosixClock::MonotonicMillis() {
  timespec now{};
  // Setting the wall clock does not make this one jump.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace kep
