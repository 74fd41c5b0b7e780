// The seam to the terminal: standard output, the key wait after a fatal
// report, and which kind of console fits the standard output.
#ifndef KEP_PLATFORM_TERMINAL_H_
#define KEP_PLATFORM_TERMINAL_H_

#include <memory>

#include "run/console.h"

namespace kep {

class Clock;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key can be waited for: standard input and standard output
  // are both terminals.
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

// What the run changed of the terminal's modes (keys typed during a run are
// not shown), put back when it goes: at the end of the run, however it ends,
// and before the process ends by a signal that ends it.
class TerminalModes {
 public:
  virtual ~TerminalModes() = default;
};

// Standard output, the console that fits it, and the keyboard. The members
// go in reverse order, the terminal's modes first.
struct Terminal {
  std::unique_ptr<OutputStream> out;
  std::unique_ptr<Console> console;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<TerminalModes> modes;
};

// Ctrl-C (and Ctrl-Break) do not interrupt a run; a closed standard output
// is a failed write, not the end of the process.
void IgnoreInterrupts();

// On a terminal, a console that draws the mark in place: with cursor moves
// when TERM names a terminal type, with a backspace when TERM is unset or
// "dumb". Else a plain console that clears the controlling terminal, if any.
Terminal OpenTerminal(Clock& clock);

}  // namespace kep

#endif  // KEP_PLATFORM_TERMINAL_H_
