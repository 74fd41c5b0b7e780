#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

StandardStream StandardStreamOf(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return StandardStream{std::make_unique<HandleStream>(handle), GetFileType(handle) == FILE_TYPE_PIPE};
}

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

// A console screen buffer's cells, through the console API.
class Win32Cells : public ConsoleCells {
 public:
  explicit Win32Cells(HANDLE console) : console_(console) {}
  bool Cursor(Cell& at) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info)) return false;
    at = Cell{info.dwCursorPosition.X, info.dwCursorPosition.Y};
    return true;
  }
  void MoveTo(Cell at) override {
    SetConsoleCursorPosition(console_, COORD{static_cast<SHORT>(at.column), static_cast<SHORT>(at.row)});
  }
  // Written where the cursor is, so that every console shows it at once
  // (Wine's does not show WriteConsoleOutputCharacter until later output).
  void Put(char byte) override {
    DWORD done = 0;
    WriteConsoleA(console_, &byte, 1, &done, nullptr);
  }
  void Clear() override { ClearConsole(console_); }

 private:
  HANDLE console_;
};

// The process's console, when standard output is elsewhere.
class AttachedConsole : public OtherScreen {
 public:
  explicit AttachedConsole(HANDLE console) : console_(console), cells_(console) {}
  ~AttachedConsole() override { CloseHandle(console_); }
  bool InForeground() override { return true; }
  ConsoleCells* Cells() override { return &cells_; }

 private:
  HANDLE console_;
  Win32Cells cells_;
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

const char kTextLineEnd[] = "\r\n";

StandardStream OpenStandardOutput() { return StandardStreamOf(STD_OUTPUT_HANDLE); }
StandardStream OpenStandardError() { return StandardStreamOf(STD_ERROR_HANDLE); }

void IgnoreInterrupts() { SetConsoleCtrlHandler(IgnoreBreak, TRUE); }

Terminal OpenTerminal() {
  Terminal terminal;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  StandardStream standard = StandardStreamOf(STD_OUTPUT_HANDLE);
  terminal.out = std::move(standard.stream);
  terminal.pipe = standard.pipe;
  terminal.modes = std::make_unique<Win32TerminalModes>();
  if (const char* term = std::getenv("TERM")) terminal.term = term;
  // A console only where the console API works on standard output (NUL
  // passes a test for a character device, not this one).
  if (IsConsole(out)) {
    terminal.kind = OutputKind::kConsole;
    terminal.cells = std::make_unique<Win32Cells>(out);
  } else {
    terminal.kind = OutputKind::kFileOrPipe;
    HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      terminal.other_screen = std::make_unique<AttachedConsole>(console);
    }
  }
  terminal.keyboard = std::make_unique<Win32Keyboard>();
  return terminal;
}

}  // namespace kep
