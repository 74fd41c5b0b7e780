// Small fakes of the platform for tests: a clock that moves only when told,
// a stream that keeps what is written, a keyboard that counts key waits.
#ifndef KEP_TESTS_SUPPORT_FAKES_H_
#define KEP_TESTS_SUPPORT_FAKES_H_

#include <string>

#include "run/console.h"
#include "platform/terminal.h"
#include "platform/clock.h"

namespace kep {

class FakeClock : public Clock {
 public:
  // The instant is instant; whatever second is asked for, the local time
  // is now, and the second asked for is noted.
  Instant Now() override { return instant; }
  CivilTime LocalTime(std::int64_t seconds) override {
    asked = seconds;
    return now;
  }
  std::int64_t MonotonicMillis() override { return millis; }
  Instant instant;
  CivilTime now{2026, 12, 22, 10, 44, 14};
  std::int64_t asked = -1;
  std::int64_t millis = 0;
};

class StringStream : public OutputStream {
 public:
  bool Write(const char* data, std::size_t size) override {
    ++writes;
    if (fail) return false;
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
  int writes = 0;
  bool fail = false;
};

class FakeKeyboard : public Keyboard {
 public:
  bool Interactive() override { return interactive; }
  void WaitForKey() override { ++waits; }
  bool interactive = false;
  int waits = 0;
};

}  // namespace kep

#endif  // KEP_TESTS_SUPPORT_FAKES_H_
