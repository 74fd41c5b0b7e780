#include "run/console.h"

namespace kep {
namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr std::int64_t kFlushIntervalMs = 50;
// The clock is read on every 64th call only: cheap enough per item.
constexpr unsigned kClockEvery = 64;

}  // namespace

bool BufferedOutput::Append(std::string_view bytes) {
  buffer_.append(bytes);
  return MaybeFlush();
}

bool BufferedOutput::MaybeFlush() {
  if (buffer_.size() < kFlushSize) {
    if (++calls_ % kClockEvery != 0) return false;
    std::int64_t now = clock_.MonotonicMillis();
    if (last_flush_ms_ < 0) last_flush_ms_ = now;
    if (now - last_flush_ms_ < kFlushIntervalMs) return false;
  }
  Flush();
  return true;
}

void BufferedOutput::Flush() {
  if (!buffer_.empty() && !failed_) {
    // Once output is lost, nothing after it is written: the transcript is
    // not to go on with a hole in it.
    failed_ = !out_.Write(buffer_.data(), buffer_.size());
  }
  buffer_.clear();
  last_flush_ms_ = clock_.MonotonicMillis();
}

void PlainConsole::Clear() {
  out_.Flush();
  if (clear_screen_) clear_screen_();
  cursor_ = Cursor{};
}

void PlainConsole::Show(std::string_view text) {
  out_.Append(text);
  cursor_.column += Length(text);
}

void PlainConsole::EndLine() {
  out_.Append("\r\n");
  ++cursor_.row;
  cursor_.column = 1;
}

void PlainConsole::ShowMark(Cursor /*where*/, char mark) {
  const char line[3] = {mark, '\r', '\n'};
  out_.Append(std::string_view(line, 3));
  ++cursor_.row;
  cursor_.column = 1;
}

void TerminalConsole::Clear() {
  mark_offset_ = std::string::npos;
  out_.Append("\x1b[H\x1b[2J");
  cursor_ = Cursor{};
}

void TerminalConsole::Show(std::string_view text) {
  mark_offset_ = std::string::npos;
  out_.Append(text);
  cursor_.column += Length(text);
}

void TerminalConsole::EndLine() {
  mark_offset_ = std::string::npos;
  out_.Append("\r\n");
  ++cursor_.row;
  cursor_.column = 1;
}

void TerminalConsole::ShowMark(Cursor where, char mark) {
  if (mark_offset_ != std::string::npos && mark_cursor_ == where) {
    out_.buffer()[mark_offset_] = mark;
    if (out_.MaybeFlush()) mark_offset_ = std::string::npos;
    return;
  }
  // Relative moves: the row is counted back from the cursor, which holds
  // however the screen has scrolled since.
  std::string move;
  Pos up = cursor_.row - where.row;
  if (up > 0) move += "\x1b[" + std::to_string(up) + "A";
  if (up < 0) move += "\x1b[" + std::to_string(-up) + "B";
  move += "\r";
  if (where.column > 1) move += "\x1b[" + std::to_string(where.column - 1) + "C";
  move += mark;
  move += "\r\n";
  std::size_t mark_at = out_.buffer().size() + move.size() - 3;
  mark_offset_ = out_.Append(move) ? std::string::npos : mark_at;
  mark_cursor_ = where;
  cursor_.row = where.row + 1;
  cursor_.column = 1;
}

void TerminalConsole::Flush() {
  mark_offset_ = std::string::npos;
  out_.Flush();
}

}  // namespace kep
