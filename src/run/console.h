// The console: the transcript of a run and the turning progress mark.
//
// On a terminal the mark is redrawn in place with VT100 cursor moves made
// relative to the cursor, so it stays on its row when the screen scrolls and
// on terminals of any size. Anywhere else the output is plain text with CR LF
// line ends, cursor moves change nothing, and each mark is a line of its own.
#ifndef KEP_RUN_CONSOLE_H_
#define KEP_RUN_CONSOLE_H_

#include <functional>
#include <string>
#include <string_view>

#include "checks/passes.h"
#include "text/clock.h"
#include "text/text.h"

namespace kep {

// Where console bytes go (standard output).
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // False when the bytes could not all be written.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// Output gathered and written in large pieces: when the buffer is full,
// when asked, and otherwise at most every 50 ms.
class BufferedOutput {
 public:
  BufferedOutput(OutputStream& out, Clock& clock) : out_(out), clock_(clock) {}
  // Both true when the buffer was written out (see MaybeFlush).
  bool Append(std::string_view bytes);
  std::string& buffer() { return buffer_; }
  // Writes out what is gathered; afterwards buffer() is empty.
  void Flush();
  // Flushes when the buffer is large or 50 ms have passed since the last.
  bool MaybeFlush();
  bool failed() const { return failed_; }

 private:
  OutputStream& out_;
  Clock& clock_;
  std::string buffer_;
  std::int64_t last_flush_ms_ = -1;
  unsigned calls_ = 0;
  bool failed_ = false;
};

class Console : public ConsoleLines {
 public:
  struct Cursor {
    Pos row = 1;
    Pos column = 1;
    bool operator==(const Cursor&) const = default;
  };

  virtual void Clear() = 0;
  virtual void Show(std::string_view text) = 0;
  virtual void EndLine() = 0;
  void ShowLine(std::string_view text) override {
    Show(text);
    EndLine();
  }
  // The cursor as counted from the last clear.
  virtual Cursor Where() const = 0;
  // Moves to where, shows the mark and ends the line.
  virtual void ShowMark(Cursor where, char mark) = 0;
  virtual void Flush() = 0;
  // True when some output could not be written.
  virtual bool failed() const = 0;
};

// Plain text, for a file or a pipe. clear_screen is called on Clear, for a
// screen elsewhere (the controlling terminal); it may be empty.
class PlainConsole : public Console {
 public:
  PlainConsole(OutputStream& out, Clock& clock,
               std::function<void()> clear_screen = {})
      : out_(out, clock), clear_screen_(std::move(clear_screen)) {}
  void Clear() override;
  void Show(std::string_view text) override;
  void EndLine() override;
  Cursor Where() const override { return cursor_; }
  void ShowMark(Cursor where, char mark) override;
  void Flush() override { out_.Flush(); }
  bool failed() const override { return out_.failed(); }

 private:
  BufferedOutput out_;
  std::function<void()> clear_screen_;
  Cursor cursor_;
};

// A VT100 terminal.
class TerminalConsole : public Console {
 public:
  TerminalConsole(OutputStream& out, Clock& clock) : out_(out, clock) {}
  void Clear() override;
  void Show(std::string_view text) override;
  void EndLine() override;
  Cursor Where() const override { return cursor_; }
  void ShowMark(Cursor where, char mark) override;
  void Flush() override;
  bool failed() const override { return out_.failed(); }

 private:
  BufferedOutput out_;
  Cursor cursor_;
  // Where in the unflushed buffer the last mark lies, and the cursor it was
  // drawn at: a mark drawn over it before anything else is shown only needs
  // that byte changed.
  std::size_t mark_offset_ = std::string::npos;
  Cursor mark_cursor_;
};

}  // namespace kep

#endif  // KEP_RUN_CONSOLE_H_
