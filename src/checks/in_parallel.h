// Work split into parts done at once, each part on a thread of its own
// but the first, which is done on the calling thread.
#ifndef KEP_CHECKS_IN_PARALLEL_H_
#define KEP_CHECKS_IN_PARALLEL_H_

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kep {

// Calls work(part) for each part from 0 to parts - 1 and waits for all of
// them; then rethrows the failure of the lowest part that failed. A part
// whose thread cannot be started is done on the calling thread after the
// first.
template <typename Work>
void InParallel(std::size_t parts, Work work) {
  std::vector<std::exception_ptr> failures(parts);
  const auto run = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::size_t> here;
  {
    std::vector<std::jthread> threads;
    threads.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) {
      try {
        threads.emplace_back(run, part);
      } catch (const std::system_error&) {
        here.push_back(part);
      }
    }
    if (parts > 0) run(0);
    for (std::size_t part : here) run(part);
  }  // joined
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace kep

#endif  // KEP_CHECKS_IN_PARALLEL_H_
