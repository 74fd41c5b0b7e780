#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace kep {
namespace {

constexpr char kClearScreen[] = "\x1b[H\x1b[2J";

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

class FdStream : public OutputStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  bool Write(const char* data, std::size_t size) override {
    return WriteAll(fd_, data, size);
  }

 private:
  int fd_;
};

bool SmartTerminalType() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// With the standard output elsewhere, the screen is still cleared at the
// start: the controlling terminal's, when there is one.
void ClearControllingTerminal() {
  if (!SmartTerminalType()) return;
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  WriteAll(fd, kClearScreen, sizeof kClearScreen - 1);
  close(fd);
}

// The modes that standard input and output had before the run changed
// them, for the signal handler too (tcsetattr may be called there).
struct SavedModes {
  termios modes{};
  volatile sig_atomic_t saved = 0;
};
SavedModes g_saved[2];  // standard input, standard output

void Save(int fd) {
  if (g_saved[fd].saved == 0 && tcgetattr(fd, &g_saved[fd].modes) == 0) {
    g_saved[fd].saved = 1;
  }
}

void RestoreAll() {
  for (int fd = 1; fd >= 0; --fd) {
    if (g_saved[fd].saved != 0) tcsetattr(fd, TCSANOW, &g_saved[fd].modes);
  }
}

// Puts the terminal back, then ends the process by the same signal, so
// that the caller sees it.
extern "C" void RestoreAndDie(int signal_number) {
  RestoreAll();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

class PosixTerminalModes : public TerminalModes {
 public:
  PosixTerminalModes() {
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
      // A signal the caller ignores (nohup) stays ignored.
      struct sigaction before {};
      if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = RestoreAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(signal_number, &action, nullptr);
    }
  }
  ~PosixTerminalModes() override { RestoreAll(); }
};

// Keys typed while the run draws are neither shown nor taken: TCSANOW
// leaves them in the terminal's queue for whoever reads next.
void QuietTyping(int fd) {
  Save(fd);
  if (g_saved[fd].saved == 0) return;
  termios quiet = g_saved[fd].modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &quiet);
}

class PosixKeyboard : public Keyboard {
 public:
  bool Interactive() override { return isatty(0) && isatty(1); }

  void WaitForKey() override {
    termios before{};
    if (tcgetattr(0, &before) != 0) return;
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The key is one pressed after the report, not one typed before it.
    if (tcsetattr(0, TCSAFLUSH, &raw) != 0) return;
    char key[16];
    while (read(0, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcsetattr(0, TCSAFLUSH, &before);
  }
};

}  // namespace

void IgnoreInterrupts() {
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

Terminal OpenTerminal(Clock& clock) {
  Terminal terminal;
  terminal.out = std::make_unique<FdStream>(1);
  terminal.modes = std::make_unique<PosixTerminalModes>();
  Save(0);
  Save(1);
  if (isatty(1)) {
    QuietTyping(1);
    if (SmartTerminalType()) {
      terminal.console = std::make_unique<TerminalConsole>(*terminal.out, clock);
    } else {
      terminal.console = std::make_unique<DumbTerminalConsole>(*terminal.out, clock);
    }
  } else {
    terminal.console = std::make_unique<PlainConsole>(*terminal.out, clock,
                                                      ClearControllingTerminal);
  }
  terminal.keyboard = std::make_unique<PosixKeyboard>();
  return terminal;
}

}  // namespace kep
