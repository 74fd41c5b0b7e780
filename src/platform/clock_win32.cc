/*
 * Implements the clock on Win32 calls, converting between Unix seconds and FILETIME's
 * 100-nanosecond ticks since 1601 in both directions.
 */
#include <windows.h>

#include "platform/clock.h"

namespace kep {
namespace {

// 100-nanosecond ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

class Win32Clock : public Clock {
 public:
  Instant Now() override;
  CivilTime LocalTime(std::int64_t seconds) override;
  // The 64-bit count does not wrap after some 49 days as the 32-bit one does.
  std::int64_t MonotonicMillis() override { return static_cast<std::int64_t>(GetTickCount64()); }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<Win32Clock>(); }

Instant Win32Clock::Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks =
      (static_cast<std::int64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks;
  // There are ten million ticks in a second: 12,345,678 ticks give 1 second and 234,567,800
  // nanoseconds.
  return Instant{ticks / 10'000'000, ticks % 10'000'000 * 100};
}

CivilTime Win32Clock::LocalTime(std::int64_t seconds) {
  const std::int64_t ticks = seconds * 10'000'000 + kUnixEpochTicks;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc{}, local{};
  // The conversion goes through UTC because the time zone call takes a SYSTEMTIME; if that call
  // fails, the UTC fields are returned.
  if (!FileTimeToSystemTime(&file_time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = utc;
  }
  return CivilTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

}  // namespace kep
