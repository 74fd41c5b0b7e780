#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/retry_posix.h"
#include "platform/terminal.h"

namespace kep {
namespace {

// All of the bytes; a full pipe that does not block (its reader is slow)
// is waited out.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = Retrying([&] { return write(fd, data, size); });
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (Retrying([&] { return poll(&ready, 1, -1); }) < 0) return false;
      continue;
    }
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

class FdStream : public OutputStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  bool Write(const char* data, std::size_t size) override { return WriteAll(fd_, data, size); }

 private:
  int fd_;
};

StandardStream StandardStreamOf(int fd) {
  struct stat st;
  const bool pipe = Retrying([&] { return fstat(fd, &st); }) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  return StandardStream{std::make_unique<FdStream>(fd), pipe};
}

// Whether this process is in the foreground of the terminal fd: a
// background job that touched it would be stopped (SIGTTOU), or would draw
// over the screen of whoever works there.
bool InForegroundOf(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group >= 0 && group == getpgrp();
}

// The controlling terminal, when standard output is elsewhere.
class ControllingTerminal : public OtherScreen, public OutputStream {
 public:
  explicit ControllingTerminal(int fd) : fd_(fd) {}
  ~ControllingTerminal() override { close(fd_); }
  bool InForeground() override { return InForegroundOf(fd_); }
  OutputStream* Terminal() override { return this; }
  bool Write(const char* data, std::size_t size) override { return WriteAll(fd_, data, size); }

 private:
  int fd_;
};

// The modes that standard input and output had before the run changed
// them, for the signal handlers too (tcsetattr may be called there).
struct SavedModes {
  termios modes{};
  volatile sig_atomic_t saved = 0;  // modes holds them
  volatile sig_atomic_t changed = 0;  // the run has other modes set now
};
SavedModes g_saved[2];  // standard input (the key wait), standard output

void Save(int fd) {
  if (g_saved[fd].saved == 0 && tcgetattr(fd, &g_saved[fd].modes) == 0) {
    g_saved[fd].saved = 1;
  }
}

// Only what the run changed: a background job that set the modes, even to
// what they are, would be stopped for it.
void RestoreAll() {
  // Standard input's were taken during the key wait, after the run's own
  // change: it goes back first.
  for (int fd = 0; fd <= 1; ++fd) {
    if (g_saved[fd].changed != 0) {
      tcsetattr(fd, TCSANOW, &g_saved[fd].modes);
      g_saved[fd].changed = 0;
    }
  }
}

// Keys typed while the run draws are neither shown nor taken: TCSANOW
// leaves them in the terminal's queue for whoever reads next. Only in the
// foreground: a background job would be stopped for it.
void QuietTyping(int fd) {
  if (g_saved[fd].saved == 0 || !InForegroundOf(fd)) return;
  termios quiet = g_saved[fd].modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (Retrying([&] { return tcsetattr(fd, TCSANOW, &quiet); }) == 0) g_saved[fd].changed = 1;
}

// Puts the terminal back, then ends the process by the same signal, so
// that the caller sees it.
extern "C" void RestoreAndDie(int signal_number) {
  RestoreAll();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Ctrl-Z asks for a stop, which the run takes at its next mark or line.
// (A lock-free atomic may be set in a signal handler.)
std::atomic<bool> g_stop_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void AskToStop(int /*signal_number*/) { g_stop_asked.store(true, std::memory_order_relaxed); }

class PosixJobControl : public JobControl {
 public:
  const std::atomic<bool>& StopAsked() const override { return g_stop_asked; }
  void StopNow() override {
    g_stop_asked.store(false, std::memory_order_relaxed);
    // The terminal as it was while the process is stopped: a shell such
    // as dash does not put it back itself.
    const bool quiet = g_saved[1].changed != 0;
    RestoreAll();
    struct sigaction stop {}, ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    ::raise(SIGTSTP);  // stopped here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    if (quiet) QuietTyping(1);
  }
};

void Handle(int signal_number, void (*handler)(int)) {
  // A signal the caller ignores (nohup) stays ignored.
  struct sigaction before {};
  if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

class PosixTerminalModes : public TerminalModes {
 public:
  PosixTerminalModes() {
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) Handle(signal_number, RestoreAndDie);
    Handle(SIGTSTP, AskToStop);
  }
  ~PosixTerminalModes() override {
    ::signal(SIGTSTP, SIG_DFL);
    RestoreAll();
  }
};

class PosixKeyboard : public Keyboard {
 public:
  bool Interactive() override { return isatty(0) && isatty(1) && InForegroundOf(0); }

  void WaitForKey() override {
    SavedModes& in = g_saved[0];
    if (tcgetattr(0, &in.modes) != 0) return;
    termios raw = in.modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The key is one pressed after the report, not one typed before it.
    if (Retrying([&] { return tcsetattr(0, TCSAFLUSH, &raw); }) != 0) return;
    in.changed = 1;
    char key[16];
    Retrying([&] { return read(0, key, sizeof key); });
    in.changed = 0;
    Retrying([&] { return tcsetattr(0, TCSAFLUSH, &in.modes); });
  }
};

}  // namespace

const char kTextLineEnd[] = "\n";

StandardStream OpenStandardOutput() { return StandardStreamOf(1); }
StandardStream OpenStandardError() { return StandardStreamOf(2); }

void IgnoreInterrupts() {
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

Terminal OpenTerminal() {
  Terminal terminal;
  StandardStream out = OpenStandardOutput();
  terminal.out = std::move(out.stream);
  terminal.pipe = out.pipe;
  if (const char* term = std::getenv("TERM")) terminal.term = term;
  terminal.job_control = std::make_unique<PosixJobControl>();
  Save(1);
  terminal.modes = std::make_unique<PosixTerminalModes>();
  if (isatty(1)) {
    terminal.kind = OutputKind::kTerminal;
    QuietTyping(1);
  } else {
    terminal.kind = OutputKind::kFileOrPipe;
    const int fd = Retrying([] { return open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd >= 0) terminal.other_screen = std::make_unique<ControllingTerminal>(fd);
  }
  terminal.keyboard = std::make_unique<PosixKeyboard>();
  return terminal;
}

}  // namespace kep
