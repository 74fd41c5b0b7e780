#include <time.h>

#include "platform/clock.h"

namespace kep {
namespace {

class PosixClock : public Clock {
 public:
  CivilTime Now() override;
  std::int64_t MonotonicMillis() override;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<PosixClock>(); }

CivilTime LocalTimeAt(std::int64_t seconds, std::int64_t nanos) {
  const time_t rounded = static_cast<time_t>(seconds + (nanos >= 500'000'000 ? 1 : 0));
  tm local{};
  localtime_r(&rounded, &local);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

CivilTime PosixClock::Now() {
  // One reading: the date and the time come from the same instant.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalTimeAt(now.tv_sec, now.tv_nsec);
}

std::int64_t PosixClock::MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace kep
