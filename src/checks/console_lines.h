// Where a pass shows its console lines (the error summaries).
#ifndef KEP_CHECKS_CONSOLE_LINES_H_
#define KEP_CHECKS_CONSOLE_LINES_H_

#include <string_view>

namespace kep {

class ConsoleLines {
 public:
  virtual ~ConsoleLines() = default;
  virtual void ShowLine(std::string_view text) = 0;
};

}  // namespace kep

#endif  // KEP_CHECKS_CONSOLE_LINES_H_
