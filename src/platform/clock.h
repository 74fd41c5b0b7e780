// The seam to the system clock.
#ifndef KEP_PLATFORM_CLOCK_H_
#define KEP_PLATFORM_CLOCK_H_

#include <cstdint>
#include <memory>

namespace kep {

struct CivilTime {
  int year = 0;    // four digits
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};

// An instant: seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
struct Instant {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;  // 0 to 999,999,999
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current instant.
  virtual Instant Now() = 0;
  // The local date and time at a whole second since 1970 (UTC), with the
  // time zone's rules for that instant, summer time included.
  virtual CivilTime LocalTime(std::int64_t seconds) = 0;
  // A steady count of milliseconds, for pacing output.
  virtual std::int64_t MonotonicMillis() = 0;
};

// The platform's clock.
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace kep

#endif  // KEP_PLATFORM_CLOCK_H_
