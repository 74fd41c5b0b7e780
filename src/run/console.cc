#include "run/console.h"

#include <array>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace kep {
namespace {

constexpr std::int64_t kFlushIntervalMs = 50;

// To the top left, then every row blanked: what a VT100 terminal is
// cleared with.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// What TERM says of a terminal: one that cannot move its cursor, or one
// that takes the escapes.
enum class TermType { kSmart, kDumb, kUnset };
TermType TermTypeOf(const std::optional<std::string>& term) {
  if (!term || term->empty()) return TermType::kUnset;
  return *term == "dumb" ? TermType::kDumb : TermType::kSmart;
}

}  // namespace

void BufferedOutput::FlushIfDue() {
  std::int64_t now = clock_.MonotonicMillis();
  if (last_flush_ms_ < 0) last_flush_ms_ = now;
  if (now - last_flush_ms_ >= kFlushIntervalMs) Flush();
}

void BufferedOutput::PutLong(std::string_view bytes) {
  Flush(true);
  if (bytes.size() <= capacity_) {
    Put(bytes);
  } else if (!failed_) {
    failed_ = !out_.Write(bytes.data(), bytes.size());
  }
}

namespace {

// The mark lines of twenty-four turns from the first: from any of the
// first four on, sixteen lines (four whole cycles) can be copied in one go.
constexpr unsigned kBlock = 16;
constexpr auto kMarkLines = [] {
  std::array<char, 3 * (kBlock + 8)> lines{};
  for (unsigned i = 0; i < kBlock + 8; ++i) {
    lines[3 * i] = kMarkCycle[i % 4];
    lines[3 * i + 1] = '\r';
    lines[3 * i + 2] = '\n';
  }
  return lines;
}();

}  // namespace

void BufferedOutput::AppendMarkLines(unsigned turn, std::int64_t count) {
  // The lines from the turn after turn on.
  const char* const cycle = kMarkLines.data() + 3 * ((turn + 1) % 4);
  std::uint64_t left = static_cast<std::uint64_t>(count);
  unsigned at = 0;  // the cycle's next line
  while (left > 0) {
    if (capacity_ - size_ < 3) MakeRoom();
    char* out = buffer_.get() + size_;
    const std::uint64_t room = (capacity_ - size_) / 3;
    const std::uint64_t lines = left < room ? left : room;
    std::uint64_t i = 0;
    for (; i + kBlock <= lines; i += kBlock) {
      std::memcpy(out, cycle + 3 * at, 3 * kBlock);
      out += 3 * kBlock;
    }
    for (; i < lines; ++i) {
      std::memcpy(out, cycle + 3 * at, 3);
      out += 3;
      at = (at + 1) % 4;
    }
    mark_at_ = size_ + 3 * (lines - 1);
    size_ += 3 * lines;
    left -= lines;
    if (size_ >= flush_size_) Flush();
  }
  MaybeFlush();
}

void BufferedOutput::Flush(bool all) {
  std::size_t flushed = size_;
  if (whole_lines_ > 0 && !all) {
    const std::size_t lf = std::string_view(buffer_.get(), size_).rfind('\n');
    flushed = lf == std::string_view::npos ? 0 : lf + 1;
  }
  if (flushed > 0 && !failed_) {
    // Once output is lost, nothing after it is written: the transcript is
    // not to go on with a hole in it.
    failed_ = whole_lines_ > 0 ? !WriteWholeLines(out_, buffer_.get(), flushed, whole_lines_)
                               : !out_.Write(buffer_.get(), flushed);
  }
  std::memmove(buffer_.get(), buffer_.get() + flushed, size_ - flushed);
  size_ -= flushed;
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

void TerminalConsole::DrawClear() { out_.Append(kClearScreen); }

void TerminalConsole::DrawMark(Cursor where, char mark) {
  if (last_mark_ == where && out_.RewriteLastMark(mark)) return;
  // Relative moves: the row is counted back from the cursor, which holds
  // however the screen has scrolled since.
  std::string move;
  const std::int64_t up = Where().row - where.row;
  if (up > 0) move += "\x1b[" + std::to_string(up) + "A";
  if (up < 0) move += "\x1b[" + std::to_string(-up) + "B";
  move += "\r";
  if (where.column > 1) move += "\x1b[" + std::to_string(where.column - 1) + "C";
  out_.AppendMark(move, mark, "\r\n");
  last_mark_ = where;
}

// The mark's line is then the one the cursor is on, whatever was drawn
// before: it is drawn there from its first column.
void TerminalConsole::DrawResumed() { last_mark_ = Cursor{0, 0}; }

void DumbTerminalConsole::DrawResumed() {
  // A backspace now would take back what the shell wrote.
  mark_line_open_ = false;
  last_mark_ = Cursor{0, 0};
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

// Cell console.

void CellConsole::Flush() {
  DrawPendingMark();
  BufferedConsole::Flush();
}

void CellConsole::FlushIfDue() {
  if (pending_ != 0 && Due()) DrawPendingMark();
  BufferedConsole::FlushIfDue();
}

void CellConsole::DrawClear() {
  pending_ = 0;
  out_.Flush();
  cells_.Clear();
}

void CellConsole::DrawText(std::string_view text) {
  DrawPendingMark();
  BufferedConsole::DrawText(text);
}

void CellConsole::DrawLineEnd() {
  DrawPendingMark();
  BufferedConsole::DrawLineEnd();
}

void CellConsole::DrawMark(Cursor where, char mark) {
  if (last_mark_ == where) {
    // Still in the buffer: only its byte changes.
    if (pending_ == 0 && out_.RewriteLastMark(mark)) return;
    // On the screen already: redrawn in its cell, at most every ~50 ms
    // (the clock is asked on every kClockEvery-th mark only).
    if (pending_ == 0) pending_since_ = clock_.MonotonicMillis();
    pending_ = mark;
    if (++marks_ % kClockEvery == 0 && Due()) DrawPendingMark();
    return;
  }
  // The first mark of a pass: right where the cursor is.
  DrawPendingMark();
  out_.AppendMark("", mark, "\r\n");
  last_mark_ = where;
}

bool CellConsole::Due() { return clock_.MonotonicMillis() - pending_since_ >= kFlushIntervalMs; }

void CellConsole::DrawPendingMark() {
  if (pending_ == 0) return;
  const char mark = pending_;
  pending_ = 0;
  out_.Flush();
  ConsoleCells::Cell cursor;
  if (!cells_.Cursor(cursor)) return;
  const std::int64_t up = Where().row - last_mark_.row;
  const std::int64_t row = cursor.row - up;
  if (row < 0) return;  // scrolled out of the buffer
  // To the mark's cell, the mark, and back: written where the cursor is,
  // so that every console shows it at once.
  cells_.MoveTo(ConsoleCells::Cell{static_cast<int>(last_mark_.column - 1), static_cast<int>(row)});
  cells_.Put(mark);
  cells_.MoveTo(cursor);
}

// Choosing the console.

std::unique_ptr<Console> ConsoleFor(Terminal& terminal, Clock& clock) {
  std::unique_ptr<Console> console;
  const bool smart = TermTypeOf(terminal.term) == TermType::kSmart;
  switch (terminal.kind) {
    case OutputKind::kTerminal:
      if (smart) {
        console = std::make_unique<TerminalConsole>(*terminal.out, clock);
      } else {
        console = std::make_unique<DumbTerminalConsole>(*terminal.out, clock);
      }
      break;
    case OutputKind::kConsole:
      console = std::make_unique<CellConsole>(*terminal.out, clock, *terminal.cells);
      break;
    case OutputKind::kFileOrPipe: {
      // The screen is still cleared at the start, where the run is in its
      // foreground (a background job never touches it) and, for a
      // terminal, where TERM says it takes the escapes.
      std::function<void()> clear;
      if (OtherScreen* screen = terminal.other_screen.get()) {
        clear = [screen, smart] {
          if (!screen->InForeground()) return;
          if (OutputStream* escapes = screen->Terminal()) {
            if (smart) escapes->Write(kClearScreen.data(), kClearScreen.size());
          } else if (ConsoleCells* cells = screen->Cells()) {
            cells->Clear();
          }
        };
      }
      console = std::make_unique<PlainConsole>(*terminal.out, clock, std::move(clear), terminal.pipe);
      break;
    }
  }
  console->TakeStopsFrom(terminal.job_control.get());
  return console;
}

}  // namespace kep
