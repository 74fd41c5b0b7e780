#include "run/console.h"

#include "platform/clock.h"

namespace kep {
namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr std::int64_t kFlushIntervalMs = 50;

}  // namespace

void BufferedOutput::Append(std::string_view bytes) {
  mark_at_ = std::string::npos;
  buffer_.append(bytes);
  MaybeFlush();
}

void BufferedOutput::AppendMark(std::string_view before, char mark,
                                std::string_view after) {
  buffer_.append(before);
  const std::size_t at = buffer_.size();
  buffer_ += mark;
  buffer_.append(after);
  mark_at_ = at;
  MaybeFlush();
}

bool BufferedOutput::RewriteLastMark(char mark) {
  if (mark_at_ == std::string::npos) return false;
  buffer_[mark_at_] = mark;
  MaybeFlush();
  return true;
}

void BufferedOutput::MaybeFlush() {
  if (buffer_.size() < kFlushSize) {
    if (++calls_ % kClockEvery != 0) return;
    FlushIfDue();
    return;
  }
  Flush();
}

void BufferedOutput::FlushIfDue() {
  std::int64_t now = clock_.MonotonicMillis();
  if (last_flush_ms_ < 0) last_flush_ms_ = now;
  if (now - last_flush_ms_ >= kFlushIntervalMs) Flush();
}

void BufferedOutput::Flush() {
  if (!buffer_.empty() && !failed_) {
    // Once output is lost, nothing after it is written: the transcript is
    // not to go on with a hole in it.
    failed_ = !out_.Write(buffer_.data(), buffer_.size());
  }
  buffer_.clear();
  mark_at_ = std::string::npos;
  last_flush_ms_ = clock_.MonotonicMillis();
}

void PlainConsole::DrawClear() {
  out_.Flush();
  if (clear_screen_) clear_screen_();
}

void PlainConsole::DrawMark(Cursor /*where*/, char mark) {
  out_.AppendMark("", mark, "\r\n");
}

void TerminalConsole::DrawClear() { out_.Append("\x1b[H\x1b[2J"); }

void TerminalConsole::DrawMark(Cursor where, char mark) {
  if (last_mark_ == where && out_.RewriteLastMark(mark)) return;
  // Relative moves: the row is counted back from the cursor, which holds
  // however the screen has scrolled since.
  std::string move;
  const Pos up = Where().row - where.row;
  if (up > 0) move += "\x1b[" + std::to_string(up) + "A";
  if (up < 0) move += "\x1b[" + std::to_string(-up) + "B";
  move += "\r";
  if (where.column > 1) move += "\x1b[" + std::to_string(where.column - 1) + "C";
  out_.AppendMark(move, mark, "\r\n");
  last_mark_ = where;
}

void DumbTerminalConsole::EndMarkLine() {
  if (!mark_line_open_) return;
  mark_line_open_ = false;
  out_.Append("\r\n");
}

void DumbTerminalConsole::DrawText(std::string_view text) {
  EndMarkLine();
  out_.Append(text);
}

void DumbTerminalConsole::DrawLineEnd() {
  EndMarkLine();
  out_.Append("\r\n");
}

void DumbTerminalConsole::DrawMark(Cursor where, char mark) {
  if (mark_line_open_ && last_mark_ == where) {
    if (!out_.RewriteLastMark(mark)) out_.AppendMark("\b", mark, "");
    return;
  }
  // The first mark of a pass, right where the cursor is.
  EndMarkLine();
  out_.AppendMark("", mark, "");
  mark_line_open_ = true;
  last_mark_ = where;
}

}  // namespace kep
