// The console: the transcript of a run and the turning progress mark.
//
// The console counts the cursor itself, from the last clear, whatever it
// draws on; its kinds differ only in how they draw:
//   - TerminalConsole: a terminal that takes VT100 escapes; the mark is
//     redrawn in place with cursor moves relative to the cursor, so it stays
//     on its row when the screen scrolls, on terminals of any size;
//   - DumbTerminalConsole: a terminal that cannot move its cursor (TERM
//     unset or "dumb"); the mark turns with a backspace;
//   - CellConsole: a Windows console, the mark redrawn in its cell;
//   - PlainConsole: a file or a pipe: plain text with CR LF line ends,
//     cursor moves change nothing, and each mark is a line of its own;
//   - SilentConsole: nothing at all (kep-check --diagnostics).
// ConsoleFor chooses among the first four from what the platform says of
// standard output.
#ifndef KEP_RUN_CONSOLE_H_
#define KEP_RUN_CONSOLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "run/line_output.h"
#include "text/line_sink.h"

namespace kep {

class Clock;

// The progress mark's cycle, a turning line: the spinner's states in order.
inline constexpr char kMarkCycle[] = "|\\-/";

// Marks are many: the clock is asked on every kClockEvery-th only. Not a
// multiple of four, or the marks shown when the time is up would always be
// the same one of the four, and the mark would seem to stand still.
inline constexpr unsigned kClockEvery = 61;

// Output gathered and written in large pieces: when the buffer is full,
// when asked, and otherwise at most every 50 ms. With whole_lines (a file
// or a pipe, which other runs may share), every write is of whole lines,
// of at most that many bytes where they fit (line_output.h): the part of a
// line gathered last waits for its end. The buffer is full at 64 KiB, or
// at a larger piece of whole lines (a file's).
class BufferedOutput {
 public:
  BufferedOutput(OutputStream& out, Clock& clock, std::size_t whole_lines = 0)
      : out_(out),
        clock_(clock),
        flush_size_(std::max(kLeastFlush, whole_lines)),
        capacity_(2 * flush_size_),
        buffer_(new char[capacity_]),
        whole_lines_(whole_lines) {}
  ~BufferedOutput() { Flush(true); }
  void Append(std::string_view bytes) {
    mark_at_ = kNoMark;
    Put(bytes);
    MaybeFlush();
  }
  // Appends before, the mark and after, and remembers where the mark is.
  void AppendMark(std::string_view before, char mark, std::string_view after) {
    Put(before);
    mark_at_ = size_;
    Put(std::string_view(&mark, 1));
    Put(after);
    MaybeFlush();
  }
  // A mark and a line end: the mark line of plain output.
  void AppendMarkLine(char mark) {
    if (capacity_ - size_ < 3) MakeRoom();
    char* at = buffer_.get() + size_;
    at[0] = mark;
    at[1] = '\r';
    at[2] = '\n';
    mark_at_ = size_;
    size_ += 3;
    MaybeFlush();
  }
  // count mark lines, the marks those of a spinner after turn (of the
  // cycle "|\-/"); as many AppendMarkLine calls would append them.
  void AppendMarkLines(unsigned turn, std::int64_t count);
  // Changes the mark appended last to mark, when it is still in the buffer
  // with nothing appended after it; else false, and nothing is changed.
  bool RewriteLastMark(char mark) {
    if (mark_at_ == kNoMark) return false;
    buffer_[mark_at_] = mark;
    MaybeFlush();
    return true;
  }
  // Writes out what is gathered; with all, a last part of a line too.
  void Flush(bool all = false);
  // Flushes when the buffer is large or 50 ms have passed since the last.
  void MaybeFlush() {
    if (size_ >= flush_size_) {
      Flush();
    } else if (++calls_ == kClockEvery) {
      calls_ = 0;
      FlushIfDue();
    }
  }
  // Flushes what is gathered when 50 ms have passed since the last flush.
  void FlushIfDue();
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kLeastFlush = 1 << 16;
  static constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

  void Put(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) {
      PutLong(bytes);
      return;
    }
    std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  // Bytes that do not fit: what is gathered goes first, then they do.
  void PutLong(std::string_view bytes);
  // Room for a mark line: what is gathered goes, and where a part of a
  // line fills the buffer, that part too.
  void MakeRoom() {
    Flush();
    if (capacity_ - size_ < 3) Flush(true);
  }

  OutputStream& out_;
  Clock& clock_;
  const std::size_t flush_size_;
  const std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t mark_at_ = kNoMark;
  std::int64_t last_flush_ms_ = -1;
  unsigned calls_ = 0;
  bool failed_ = false;
  std::size_t whole_lines_;
};

class Console : public LineSink {
 public:
  // Rows and columns from 1; 64-bit, as a transcript may be long.
  struct Cursor {
    std::int64_t row = 1;
    std::int64_t column = 1;
    bool operator==(const Cursor&) const = default;
  };

  void Clear() {
    DrawClear();
    cursor_ = Cursor{};
  }
  void Show(std::string_view text) {
    TakeAskedStop();
    DrawText(text);
    cursor_.column += static_cast<std::int64_t>(text.size());
  }
  void EndLine() {
    DrawLineEnd();
    ++cursor_.row;
    cursor_.column = 1;
  }
  void ShowLine(std::string_view text) {
    Show(text);
    EndLine();
  }
  void WriteLine(std::string_view text) override { ShowLine(text); }
  // The cursor as counted from the last clear.
  Cursor Where() const { return cursor_; }
  // Moves to where, shows the mark and ends the line.
  void ShowMark(Cursor where, char mark) {
    where = MarkPlace(where);
    DrawMark(where, mark);
    cursor_ = Cursor{where.row + 1, 1};
  }
  // count marks at where, one after the other, as count ShowMark calls
  // would show them: those of a spinner after turn (of the cycle "|\-/").
  void ShowMarks(Cursor where, unsigned turn, std::int64_t count) {
    if (count <= 0) return;
    where = MarkPlace(where);
    DrawMarks(where, turn, count);
    cursor_ = Cursor{where.row + 1, 1};
  }
  // Ctrl-Z stops the run where it has shown all it drew.
  void TakeStopsFrom(JobControl* job_control) {
    job_control_ = job_control;
    stop_asked_ = job_control != nullptr ? &job_control->StopAsked() : &kNeverAsked;
  }
  virtual void Flush() = 0;
  // Flushes what is gathered when it has waited ~50 ms; asked before reads
  // that may take long.
  virtual void FlushIfDue() = 0;
  // True when some output could not be written.
  virtual bool failed() const = 0;
  // Whether what it shows is on a screen (else in a file or a pipe, or
  // nowhere).
  virtual bool OnScreen() const { return true; }

 protected:
  // The drawing; Where() is still the cursor before it.
  virtual void DrawClear() = 0;
  virtual void DrawText(std::string_view text) = 0;
  virtual void DrawLineEnd() = 0;
  virtual void DrawMark(Cursor where, char mark) = 0;
  // After a stop: what was drawn is no longer where it was.
  virtual void DrawResumed() {}
  // Many marks at one place: by default only the last is drawn, for a
  // screen shows no more than it.
  virtual void DrawMarks(Cursor where, unsigned turn, std::int64_t count) {
    DrawMark(where, kMarkCycle[(turn + count) % 4]);
  }

 private:
  // When a stop was asked for: shows what is gathered, stops, and once
  // continued counts the cursor as at the start of its row (the shell
  // leaves it at the start of a row below what it wrote). True then.
  bool TakeAskedStop() {
    if (!stop_asked_->load(std::memory_order_relaxed)) return false;
    Flush();
    job_control_->StopNow();
    DrawResumed();
    cursor_.column = 1;
    return true;
  }
  // Where a mark meant for where is drawn: after a stop the shell has
  // written below the cursor, so the marks of the pass go on at the start
  // of the row the cursor is on now.
  Cursor MarkPlace(Cursor where) {
    if (TakeAskedStop()) {
      moved_from_ = where;
      moved_to_ = cursor_;
    }
    return where == moved_from_ ? moved_to_ : where;
  }

  static inline const std::atomic<bool> kNeverAsked{false};

  Cursor cursor_;
  JobControl* job_control_ = nullptr;
  const std::atomic<bool>* stop_asked_ = &kNeverAsked;
  // The mark's place before the last stop, and where it went.
  Cursor moved_from_{0, 0};
  Cursor moved_to_{0, 0};
};

// A console that draws into a BufferedOutput.
class BufferedConsole : public Console {
 public:
  BufferedConsole(OutputStream& out, Clock& clock, std::size_t whole_lines = 0)
      : out_(out, clock, whole_lines) {}
  void Flush() override { out_.Flush(); }
  void FlushIfDue() override { out_.FlushIfDue(); }
  bool failed() const override { return out_.failed(); }

 protected:
  void DrawText(std::string_view text) override { out_.Append(text); }
  void DrawLineEnd() override { out_.Append("\r\n"); }

  BufferedOutput out_;
};

// Plain text, for a file or a pipe, written in whole lines (to a pipe, of
// at most kPipeAtomic bytes). clear_screen is called on Clear, for a screen
// elsewhere (the controlling terminal); it may be empty.
class PlainConsole : public BufferedConsole {
 public:
  PlainConsole(OutputStream& out, Clock& clock, std::function<void()> clear_screen = {},
               bool pipe = false)
      : BufferedConsole(out, clock, WholeLinesPiece(pipe)), clear_screen_(std::move(clear_screen)) {}
  bool OnScreen() const override { return false; }

 protected:
  void DrawClear() override;
  void DrawMark(Cursor where, char mark) override;
  // Every mark is a line of its own.
  void DrawMarks(Cursor, unsigned turn, std::int64_t count) override {
    out_.AppendMarkLines(turn, count);
  }

 private:
  std::function<void()> clear_screen_;
};

// A VT100 terminal.
class TerminalConsole : public BufferedConsole {
 public:
  using BufferedConsole::BufferedConsole;

 protected:
  void DrawClear() override;
  void DrawMark(Cursor where, char mark) override;
  void DrawResumed() override;

 private:
  // Where the mark appended last was drawn: a mark drawn there again before
  // anything else is shown only changes that byte.
  Cursor last_mark_;
};

// No console at all (kep-check --diagnostics): nothing is cleared or shown.
class SilentConsole : public Console {
 public:
  void Flush() override {}
  void FlushIfDue() override {}
  bool failed() const override { return false; }
  bool OnScreen() const override { return false; }

 protected:
  void DrawClear() override {}
  void DrawText(std::string_view) override {}
  void DrawLineEnd() override {}
  void DrawMark(Cursor, char) override {}
};

// A terminal that cannot move its cursor (TERM unset or "dumb"): the mark
// turns in place with a backspace, and the line end after it waits until
// something else is shown, so the screen ends as the transcript.
class DumbTerminalConsole : public BufferedConsole {
 public:
  using BufferedConsole::BufferedConsole;

 protected:
  void DrawClear() override {}
  void DrawText(std::string_view text) override;
  void DrawLineEnd() override;
  void DrawMark(Cursor where, char mark) override;
  void DrawResumed() override;

 private:
  void EndMarkLine();

  bool mark_line_open_ = false;
  Cursor last_mark_;
};

// A Windows console. Text goes out as bytes; the mark is redrawn in its
// cell, found from the cursor (rows counted back from it, so it holds
// however the buffer has scrolled), and marks drawn within ~50 ms of each
// other are shown only as the last of them.
class CellConsole : public BufferedConsole {
 public:
  CellConsole(OutputStream& out, Clock& clock, ConsoleCells& cells)
      : BufferedConsole(out, clock), clock_(clock), cells_(cells) {}
  void Flush() override;
  void FlushIfDue() override;

 protected:
  void DrawClear() override;
  void DrawText(std::string_view text) override;
  void DrawLineEnd() override;
  void DrawMark(Cursor where, char mark) override;

 private:
  bool Due();
  void DrawPendingMark();

  Clock& clock_;
  ConsoleCells& cells_;
  Cursor last_mark_{0, 0};
  char pending_ = 0;
  std::int64_t pending_since_ = 0;
  unsigned marks_ = 0;
};

// The console that fits standard output as the platform describes it;
// with it redirected, the screen elsewhere is cleared at the start where
// the run may draw on it.
std::unique_ptr<Console> ConsoleFor(Terminal& terminal, Clock& clock);

}  // namespace kep

#endif  // KEP_RUN_CONSOLE_H_
