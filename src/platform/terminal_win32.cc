#include <windows.h>

#include <string>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace kep {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Bytes as they are, through WriteFile: no text-mode translation, and a
// closed pipe is a failed write.
class HandleStream : public OutputStream {
 public:
  explicit HandleStream(HANDLE handle) : handle_(handle) {}
  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
      if (!::WriteFile(handle_, data, want, &put, nullptr) || put == 0) return false;
      data += put;
      size -= put;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

// Clears a console screen buffer as cls does, the cursor to its top left.
void ClearConsole(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD origin{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, origin, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, origin, &done);
  SetConsoleCursorPosition(console, origin);
}

// With the standard output elsewhere, the screen is still cleared at the
// start: the console's, when the process has one.
void ClearAttachedConsole() {
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  ClearConsole(console);
  CloseHandle(console);
}

// The Windows console, drawn with the console API. Text goes out as bytes;
// the mark is redrawn in its cell, found from the cursor (rows counted back
// from it, so it holds however the buffer has scrolled), and marks drawn
// within ~50 ms of each other are shown only as the last of them.
class Win32Console : public BufferedConsole {
 public:
  Win32Console(OutputStream& out, Clock& clock, HANDLE console)
      : BufferedConsole(out, clock), clock_(clock), console_(console) {}

  void Flush() override {
    DrawPendingMark();
    BufferedConsole::Flush();
  }
  void FlushIfDue() override {
    if (pending_ != 0 && Due()) DrawPendingMark();
    BufferedConsole::FlushIfDue();
  }

 protected:
  void DrawClear() override {
    pending_ = 0;
    out_.Flush();
    ClearConsole(console_);
  }
  void DrawText(std::string_view text) override {
    DrawPendingMark();
    BufferedConsole::DrawText(text);
  }
  void DrawLineEnd() override {
    DrawPendingMark();
    BufferedConsole::DrawLineEnd();
  }
  void DrawMark(Cursor where, char mark) override {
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

 private:
  bool Due() { return clock_.MonotonicMillis() - pending_since_ >= 50; }

  void DrawPendingMark() {
    if (pending_ == 0) return;
    const char mark = pending_;
    pending_ = 0;
    out_.Flush();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) return;
    const Pos up = Where().row - last_mark_.row;
    const COORD cell{static_cast<SHORT>(last_mark_.column - 1),
                     static_cast<SHORT>(info.dwCursorPosition.Y - up)};
    if (cell.Y < 0) return;  // scrolled out of the buffer
    // To the mark's cell, the mark, and back: written where the cursor is,
    // so that every console shows it at once.
    SetConsoleCursorPosition(console_, cell);
    DWORD done = 0;
    WriteConsoleA(console_, &mark, 1, &done, nullptr);
    SetConsoleCursorPosition(console_, info.dwCursorPosition);
  }

  Clock& clock_;
  HANDLE console_;
  Cursor last_mark_{0, 0};
  char pending_ = 0;
  std::int64_t pending_since_ = 0;
  unsigned marks_ = 0;
};

class Win32Keyboard : public Keyboard {
 public:
  bool Interactive() override {
    return IsConsole(GetStdHandle(STD_INPUT_HANDLE)) && IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  }

  void WaitForKey() override {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    if (!GetConsoleMode(in, &before)) return;
    SetConsoleMode(in, before & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                    ENABLE_PROCESSED_INPUT));
    // The key is one pressed after the report, not one typed before it.
    FlushConsoleInputBuffer(in);
    for (;;) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (!ReadConsoleInputA(in, &record, 1, &got)) break;
      if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    SetConsoleMode(in, before);
  }
};

// The console's modes are only changed during the key wait, which puts
// them back itself.
class Win32TerminalModes : public TerminalModes {};

BOOL WINAPI IgnoreBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

void IgnoreInterrupts() { SetConsoleCtrlHandler(IgnoreBreak, TRUE); }

Terminal OpenTerminal(Clock& clock) {
  Terminal terminal;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  terminal.out = std::make_unique<HandleStream>(out);
  terminal.modes = std::make_unique<Win32TerminalModes>();
  // A console only where the console API works on standard output (NUL
  // passes a test for a character device, not this one).
  if (IsConsole(out)) {
    terminal.console = std::make_unique<Win32Console>(*terminal.out, clock, out);
  } else {
    terminal.console =
        std::make_unique<PlainConsole>(*terminal.out, clock, ClearAttachedConsole);
  }
  terminal.keyboard = std::make_unique<Win32Keyboard>();
  return terminal;
}

}  // namespace kep
