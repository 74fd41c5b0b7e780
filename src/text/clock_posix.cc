#include <time.h>

#include "text/clock.h"

namespace kep {
namespace {

class PosixClock : public Clock {
 public:
  CivilTime Now() override;
  std::int64_t MonotonicMillis() override;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<PosixClock>(); }

CivilTime PosixClock::Now() {
  // One reading, rounded first, so the date and the time agree even when
  // the rounding carries past midnight.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t rounded = static_cast<time_t>(RoundToSecond(now.tv_sec, now.tv_nsec));
  tm local{};
  localtime_r(&rounded, &local);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t PosixClock::MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace kep
