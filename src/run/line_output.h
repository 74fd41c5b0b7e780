// Lines of text on standard output or standard error, written so that a
// write never ends inside a line. Where many runs share one output (xargs
// -P into one file, or through one pipe), no line of one is broken by
// another's: a file takes each write whole at its end, and a pipe each
// write of at most 4,096 bytes (kPipeAtomic), so the writes to a pipe are
// of whole lines up to that; a longer line goes in one write of its own.
#ifndef KEP_RUN_LINE_OUTPUT_H_
#define KEP_RUN_LINE_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "text/line_sink.h"

namespace kep {

// The most a write of whole lines holds: kPipeAtomic to a pipe, else more.
std::size_t WholeLinesPiece(bool pipe);

// Writes size bytes, which end at a line end (a LF), in writes of whole
// lines of at most piece bytes, each longer line in a write of its own.
// False when a write failed.
bool WriteWholeLines(OutputStream& out, const char* data, std::size_t size, std::size_t piece);

class LineOutput : public LineSink {
 public:
  // Each line ends in line_end. With each_line, every line is written when
  // it comes (messages, which must not wait); else they are gathered.
  LineOutput(OutputStream& out, bool pipe, std::string_view line_end, bool each_line);
  ~LineOutput() override { Flush(); }
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void WriteLine(std::string_view text) override;
  // With LF line ends, the lines are written as they are kept, at once.
  void WriteLines(const LineBuffer& lines) override;
  // Writes what is gathered; false once any write failed.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  OutputStream& out_;
  std::size_t piece_;
  std::string line_end_;
  bool each_line_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace kep

#endif  // KEP_RUN_LINE_OUTPUT_H_
