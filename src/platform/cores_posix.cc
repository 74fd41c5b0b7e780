#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kep {

unsigned UsableCores() {
#ifdef CPU_COUNT
  // The processors this process may run on, in one call to the system
  // (the count of all those online is read from a file).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kep
