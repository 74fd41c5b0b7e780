/*
 * Samples the line state at offsets 0, 1 MiB, 2 MiB and so on below size, on a thread or, where
 * none starts, within the constructor. Wait joins before handing out counted_, so no lock is
 * needed.
 */
#include "run/line_states.h"

#include <system_error>

namespace kep {

LineStates::LineStates(ReadFile& file, std::int64_t size) {
  try {
    thread_ = std::jthread([this, &file, size](std::stop_token stop) { Count(stop, file, size); });
  } catch (const std::system_error&) {
    // Counted when asked for, here.
    Count(std::stop_token(), file, size);
  }
}

void LineStates::Count(const std::stop_token& stop, ReadFile& file, std::int64_t size) {
  LinePlaces places(file);
  try {
    // An empty file still gets its state at 0.
    for (std::int64_t from = 0; from == 0 || from < size; from += kStretch) {
      counted_.at.push_back(places.StateAt(from));
      if (stop.stop_requested()) return;
    }
  } catch (...) {
    counted_.failure = std::current_exception();
  }
}

const LineStates::Counted& LineStates::Wait() {
  if (thread_.joinable()) thread_.join();
  return counted_;
}

}  // namespace kep
