/*
 * A Clock with two readings: a civil time and a count of milliseconds.
 */
#ifndef KEP_TEXT_CLOCK_POSIX_H_
#define KEP_TEXT_CLOCK_POSIX_H_

#include "text/clock.h"

namespace kep {

class PosixClock : public Clock {
 public:
  CivilTime Now() override;
  std::int64_t MonotonicMillis() override;
};

}  // namespace kep

#endif  // KEP_TEXT_CLOCK_POSIX_H_
