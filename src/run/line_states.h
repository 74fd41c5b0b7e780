// Where the lines of a file are at the start of each of its stretches of
// a mebibyte: counted on a thread of its own while the run goes on, so
// that a linter run's findings can be placed span by span at once.
#ifndef KEP_RUN_LINE_STATES_H_
#define KEP_RUN_LINE_STATES_H_

#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "text/line_places.h"

namespace kep {

class ReadFile;

class LineStates {
 public:
  static constexpr std::int64_t kStretch = std::int64_t{1} << 20;

  // Counts the line ends of the size bytes of file, which must stay open
  // until the counting ends (Wait, or this goes).
  LineStates(ReadFile& file, std::int64_t size);
  // Stops the counting, where it has not ended.
  ~LineStates() = default;
  LineStates(const LineStates&) = delete;
  LineStates& operator=(const LineStates&) = delete;

  struct Counted {
    // Where the lines are at the start of each stretch, from the first,
    // up to the last or to the one whose count failed.
    std::vector<LineState> at;
    std::exception_ptr failure;  // that stopped the counting after them
  };
  // Waits for the counting to end.
  const Counted& Wait();

 private:
  void Count(const std::stop_token& stop, ReadFile& file, std::int64_t size);

  Counted counted_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace kep

#endif  // KEP_RUN_LINE_STATES_H_
