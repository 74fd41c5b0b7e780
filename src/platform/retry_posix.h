// A system call made again when a signal interrupts it (EINTR), for every
// call of the POSIX seams that can be interrupted. The one call that is
// never made again is close(2): on Linux the descriptor is gone after
// EINTR, and another thread may already have its number.
#ifndef KEP_PLATFORM_RETRY_POSIX_H_
#define KEP_PLATFORM_RETRY_POSIX_H_

#include <cerrno>
#include <type_traits>

namespace kep {

// The result of call(), made until it does not fail with EINTR: calls that
// fail with -1, and calls that give a pointer and fail with nullptr
// (readdir, which sets errno to tell a failure from the end).
template <typename Call>
auto Retrying(Call call) -> decltype(call()) {
  for (;;) {
    errno = 0;
    const auto result = call();
    bool failed;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!failed || errno != EINTR) return result;
  }
}

}  // namespace kep

#endif  // KEP_PLATFORM_RETRY_POSIX_H_
