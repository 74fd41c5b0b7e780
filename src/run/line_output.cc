/*
 * Gathers lines in a buffer and hands them to the stream in pieces cut just after a LF. A failed
 * write sticks: lines that come later are dropped, and Flush returns false from then on.
 */
#include "run/line_output.h"

#include <cstring>

#include "platform/file_system.h"

namespace kep {

std::size_t WholeLinesPiece(bool pipe) { return pipe ? kPipeAtomic : kFileWriteSize; }

bool WriteWholeLines(OutputStream& out, const char* data, std::size_t size, std::size_t piece) {
  while (size > 0) {
    std::size_t take = size;
    // With piece 10 and lines of 6, 6 and 3 bytes, the first write takes 6 and the second the
    // other 9.
    if (size > piece) {
      // The last line end within the piece; or, for a longer line, its end.
      const std::string_view within(data, piece);
      const std::size_t lf = within.rfind('\n');
      if (lf != std::string_view::npos) {
        take = lf + 1;
      } else {
        // The first piece bytes hold no LF, so the search starts after them.
        const void* end = std::memchr(data + piece, '\n', size - piece);
        take = end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
      }
    }
    if (!out.Write(data, take)) return false;
    data += take;
    size -= take;
  }
  return true;
}

LineOutput::LineOutput(OutputStream& out, bool pipe, std::string_view line_end, bool each_line)
    : out_(out), piece_(WholeLinesPiece(pipe)), line_end_(line_end), each_line_(each_line) {}

void LineOutput::WriteLine(std::string_view text) {
  // Flushed before the line is added, so the buffer passes piece_ only with a single long line in
  // it.
  if (buffer_.size() + text.size() + line_end_.size() > piece_) Flush();
  buffer_.append(text);
  buffer_.append(line_end_);
  if (each_line_ || buffer_.size() >= piece_) Flush();
}

void LineOutput::WriteLines(const LineBuffer& lines) {
  if (each_line_ || line_end_ != "\n") {
    LineSink::WriteLines(lines);
    return;
  }
  // Lines gathered earlier go out first, to keep the order.
  Flush();
  const std::string_view joined = lines.joined();
  if (!failed_) failed_ = !WriteWholeLines(out_, joined.data(), joined.size(), piece_);
}

bool LineOutput::Flush() {
  if (!buffer_.empty()) {
    // Once output is lost, nothing after it is written.
    if (!failed_) failed_ = !WriteWholeLines(out_, buffer_.data(), buffer_.size(), piece_);
    buffer_.clear();
  }
  return !failed_;
}

}  // namespace kep
