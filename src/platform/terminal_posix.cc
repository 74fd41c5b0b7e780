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

class PosixKeyboard : public Keyboard {
 public:
  bool Interactive() override { return isatty(0) && isatty(1); }

  void WaitForKey() override {
    termios saved{};
    if (tcgetattr(0, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSAFLUSH, &raw) != 0) return;
    char key[16];
    while (read(0, key, sizeof key) < 0 && errno == EINTR) {
    }
    tcsetattr(0, TCSAFLUSH, &saved);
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
  if (isatty(1) && SmartTerminalType()) {
    terminal.console = std::make_unique<TerminalConsole>(*terminal.out, clock);
  } else {
    terminal.console = std::make_unique<PlainConsole>(*terminal.out, clock,
                                                      ClearControllingTerminal);
  }
  terminal.keyboard = std::make_unique<PosixKeyboard>();
  return terminal;
}

}  // namespace kep
