#include "run/console.h"

#include "platform/clock.h"

namespace kep {
namespace {

constexpr std::int64_t kFlushIntervalMs = 50;

}  // namespace

void BufferedOutput::FlushIfDue() {
  std::int64_t now = clock_.MonotonicMillis();
  if (last_flush_ms_ < 0) last_flush_ms_ = now;
  if (now - last_flush_ms_ >= kFlushIntervalMs) Flush();
}

void BufferedOutput::PutLong(std::string_view bytes) {
  Flush();
  if (bytes.size() <= kCapacity) {
    Put(bytes);
  } else if (!failed_) {
    failed_ = !out_.Write(bytes.data(), bytes.size());
  }
}

void BufferedOutput::Flush() {
  if (size_ > 0 && !failed_) {
    // Once output is lost, nothing after it is written: the transcript is
    // not to go on with a hole in it.
    failed_ = !out_.Write(buffer_.get(), size_);
  }
  size_ = 0;
  mark_at_ = kNoMark;
  last_flush_ms_ = clock_.MonotonicMillis();
}

void PlainConsole::DrawClear() {
  out_.Flush();
  if (clear_screen_) clear_screen_();
}

void PlainConsole::DrawMark(Cursor /*where*/, char mark) {
  out_.AppendMarkLine(mark);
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
