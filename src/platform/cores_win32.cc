/*
 * Takes the processor count from the C++ library, whose 0 for "unknown" becomes 1.
 */
#include "platform/cores.h"

#include <algorithm>
#include <thread>

namespace kep {

unsigned UsableCores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace kep
