// Where lines of text go, each given without its line end: the listing,
// the console, standard error, the diagnostics.
#ifndef KEP_TEXT_LINE_SINK_H_
#define KEP_TEXT_LINE_SINK_H_

#include <string_view>

namespace kep {

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view text) = 0;
};

}  // namespace kep

#endif  // KEP_TEXT_LINE_SINK_H_
