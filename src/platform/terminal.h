// The seam to the terminal: standard output and the facts about it that
// choose how the run draws, the cells of a Windows console, a screen that
// standard output does not reach, the key wait after a fatal report, and the
// terminal's modes. Which console fits the facts is decided above the seam.
#ifndef KEP_PLATFORM_TERMINAL_H_
#define KEP_PLATFORM_TERMINAL_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kep {

// Where console bytes go (standard output).
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // False when the bytes could not all be written. One call is one write
  // of the system's where it can be.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// Standard output or standard error as they are, and whether it is a pipe,
// to which only a write of at most kPipeAtomic bytes goes in one piece
// among the writes of other processes.
struct StandardStream {
  std::unique_ptr<OutputStream> stream;
  bool pipe = false;
};
inline constexpr std::size_t kPipeAtomic = 4096;
StandardStream OpenStandardOutput();
StandardStream OpenStandardError();

// The line end of the text the program writes for people and scripts (the
// diagnostics, the messages, the help): LF, or CR LF on Windows.
extern const char kTextLineEnd[];

// What standard output is.
enum class OutputKind {
  kFileOrPipe,  // no screen: a file, a pipe, a device
  kTerminal,    // a terminal that reads escape sequences, as far as TERM says
  kConsole,     // a Windows console, drawn through its cells
};

// The cells of a console's screen buffer, counted from 0.
class ConsoleCells {
 public:
  struct Cell {
    int column = 0;
    int row = 0;
  };
  virtual ~ConsoleCells() = default;
  // Where the cursor is; false when that cannot be told.
  virtual bool Cursor(Cell& at) = 0;
  virtual void MoveTo(Cell at) = 0;
  // One byte where the cursor is, shown at once.
  virtual void Put(char byte) = 0;
  // Blanks every cell, the cursor to the top left.
  virtual void Clear() = 0;
};

// A screen that standard output does not reach (the controlling terminal,
// the process's console), which a run whose output is redirected still
// clears at its start: a terminal, written to (escape sequences and all),
// or a console, drawn through its cells.
class OtherScreen {
 public:
  virtual ~OtherScreen() = default;
  // Whether this process may draw on it now: it is in the terminal's
  // foreground (a background job is not).
  virtual bool InForeground() = 0;
  // A terminal's bytes, or nullptr for a console.
  virtual OutputStream* Terminal() { return nullptr; }
  // A console's cells, or nullptr for a terminal.
  virtual ConsoleCells* Cells() { return nullptr; }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key can be waited for: standard input and standard output
  // are both the terminal, and this process is in its foreground.
  virtual bool Interactive() = 0;
  // Waits for one key press without showing it; the terminal's modes are as
  // before afterwards.
  virtual void WaitForKey() = 0;
};

// No key can be waited for (kep-check --diagnostics: output for a program).
class NoKeyboard : public Keyboard {
 public:
  bool Interactive() override { return false; }
  void WaitForKey() override {}
};

// Ctrl-Z: the stop it asks for is taken where the run has shown all it
// drew, so that nothing of the run is drawn over what the shell writes
// while it is stopped.
class JobControl {
 public:
  virtual ~JobControl() = default;
  // Set when a stop is asked for, cleared by StopNow; read on every mark,
  // so read as a flag rather than through a call.
  virtual const std::atomic<bool>& StopAsked() const = 0;
  // Puts the terminal's modes back, stops the process, and when it is
  // continued takes them again where it is in the foreground.
  virtual void StopNow() = 0;
};

// What the run changed of the terminal's modes (keys typed during a run are
// not shown), put back when it goes: at the end of the run, however it ends,
// and before the process ends by a signal that ends it.
class TerminalModes {
 public:
  virtual ~TerminalModes() = default;
};

// Standard output, the facts about it, and the keyboard. The members are
// destroyed from the last up: the terminal's modes are put back first.
struct Terminal {
  std::unique_ptr<OutputStream> out;
  OutputKind kind = OutputKind::kFileOrPipe;
  bool pipe = false;  // for kFileOrPipe
  // What the environment's TERM holds, where it is set.
  std::optional<std::string> term;
  // For kConsole.
  std::unique_ptr<ConsoleCells> cells;
  // For kFileOrPipe, where there is such a screen.
  std::unique_ptr<OtherScreen> other_screen;
  // Where the platform has job control.
  std::unique_ptr<JobControl> job_control;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<TerminalModes> modes;
};

// Ctrl-C (and Ctrl-Break) do not interrupt a run; a closed standard output
// is a failed write, not the end of the process.
void IgnoreInterrupts();

// Standard output as it is, with keys typed during the run not shown.
Terminal OpenTerminal();

}  // namespace kep

#endif  // KEP_PLATFORM_TERMINAL_H_
