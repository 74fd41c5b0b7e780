// Where lines of text go, each given without its line end: the listing,
// the console, standard error, the diagnostics.
#ifndef KEP_TEXT_LINE_SINK_H_
#define KEP_TEXT_LINE_SINK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kep {

class LineBuffer;

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view text) = 0;
  // The line of before, the number's text, after and text. A sink that
  // gives its lines out later may count the number on from where the lines
  // before its own end.
  virtual void WriteNumberedLine(std::string_view before, Pos number, std::string_view after,
                                 std::string_view text) {
    Text line;
    AppendNumberedLine(line, before, number, after, text);
    WriteLine(line);
  }
  // The lines kept in lines, in order.
  virtual void WriteLines(const LineBuffer& lines);
};

// Lines kept, to be given on to another sink later, in the order written.
class LineBuffer : public LineSink {
 public:
  void WriteLine(std::string_view text) override {
    bytes_.append(text);
    bytes_ += '\n';
    ends_.push_back(bytes_.size() - 1);
  }
  // Its lines, each followed by a LF.
  std::string_view joined() const { return bytes_; }
  // Each line, without the LF that follows it.
  template <typename Take>
  void ForEachLine(Take take) const {
    std::size_t from = 0;
    for (const std::size_t end : ends_) {
      take(std::string_view(bytes_).substr(from, end - from));
      from = end + 1;
    }
  }
  // Empty again, keeping its room for the next lines.
  void Clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;  // of each line, where its LF is
};

inline void LineSink::WriteLines(const LineBuffer& lines) {
  lines.ForEachLine([&](std::string_view line) { WriteLine(line); });
}

}  // namespace kep

#endif  // KEP_TEXT_LINE_SINK_H_
