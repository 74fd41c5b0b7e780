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

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time, rounded to the nearest whole second (half a
  // second and more rounds up, carried into the date).
  virtual CivilTime Now() = 0;
  // A steady count of milliseconds, for pacing output.
  virtual std::int64_t MonotonicMillis() = 0;
};

// The platform's clock.
std::unique_ptr<Clock> MakeSystemClock();

// The local date and time of an instant (seconds and nanoseconds since
// 1970-01-01 00:00:00 UTC), rounded to the nearest whole second first, so
// that a carry reaches the minutes, the hours and the date alike. The
// system clock's Now() is this of the current instant.
CivilTime LocalTimeAt(std::int64_t seconds, std::int64_t nanos);

}  // namespace kep

#endif  // KEP_PLATFORM_CLOCK_H_
