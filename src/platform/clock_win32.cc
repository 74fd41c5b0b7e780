#include <windows.h>

#include "platform/clock.h"

namespace kep {
namespace {

// 100-nanosecond ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

class Win32Clock : public Clock {
 public:
  CivilTime Now() override;
  std::int64_t MonotonicMillis() override { return static_cast<std::int64_t>(GetTickCount64()); }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<Win32Clock>(); }

CivilTime LocalTimeAt(std::int64_t seconds, std::int64_t nanos) {
  const std::int64_t rounded = seconds + (nanos >= 500'000'000 ? 1 : 0);
  const std::int64_t ticks = rounded * 10'000'000 + kUnixEpochTicks;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc{}, local{};
  // The local time zone's rules for that instant, summer time included.
  if (!FileTimeToSystemTime(&file_time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = utc;
  }
  return CivilTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

CivilTime Win32Clock::Now() {
  // One reading: the date and the time come from the same instant.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks =
      (static_cast<std::int64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks;
  return LocalTimeAt(ticks / 10'000'000, ticks % 10'000'000 * 100);
}

}  // namespace kep
