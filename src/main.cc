// kep-check: checks kep-enu.txt against DIRLIST and writes kep-enu.Lst.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "run/console.h"
#include "run/driver.h"

namespace {

const char kUsage[] =
    "Usage: kep-check [--diagnostics | --help | --version]\n"
    "\n"
    "Checks the translation file kep-enu.txt in the current folder and writes\n"
    "what it finds to the listing KEP-ENU.LST (a case variant of kep-enu.Lst\n"
    "that exists is replaced in place):\n"
    "  - every item holding \"???\", with the item before it;\n"
    "  - screen names after '@' not starting with s_, menu names after '#' not\n"
    "    starting with m_, and every screen name, marked when DIRLIST lacks it;\n"
    "  - items with one double quote, or with three or more;\n"
    "  - menu items ('$') with fewer than seven ';'.\n"
    "DIRLIST lists the screen bitmaps present (chk-kep writes it); it is\n"
    "deleted at the end of a complete run.\n"
    "\n"
    "--diagnostics: the same run and listing, but standard output shows only\n"
    "the findings, one a line, in the order of their places in the file:\n"
    "  kep-enu.txt:12:1: quotes: Title \"Main (1 double quote)\n"
    "(FILE:LINE:COLUMN: CHECK: TEXT, the checks being remark, screen prefix,\n"
    "menu prefix, missing bitmap, quotes and menu fields); messages go to\n"
    "standard error. In Vim: :set makeprg=kep-check\\ --diagnostics and :make.\n"
    "\n"
    "Exit status: 0 after a complete run, whatever it found; 1 when DIRLIST or\n"
    "kep-enu.txt is missing, or DIRLIST is empty; 2 after any other failure.\n";

// Messages on standard error, for --diagnostics.
class ErrorLines : public kep::ConsoleLines {
 public:
  void ShowLine(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool diagnostics = false;
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "--help") == 0)) {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : kep::kExitFatal;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::fputs("kep-check " KEP_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : kep::kExitFatal;
    }
    if (argc == 2 && std::strcmp(argv[1], "--diagnostics") == 0) {
      diagnostics = true;
    } else {
      std::fprintf(stderr,
                   "kep-check: unexpected argument '%s'; usage: kep-check "
                   "[--diagnostics | --help | --version]\n",
                   argv[1]);
      return kep::kExitFatal;
    }
  }
  kep::IgnoreInterrupts();
  std::unique_ptr<kep::Clock> clock = kep::MakeSystemClock();
  std::unique_ptr<kep::FileSystem> files = kep::MakeSystemFileSystem();
  if (diagnostics) {
    kep::SilentConsole console;
    kep::NoKeyboard keyboard;
    ErrorLines errors;
    kep::Platform platform{*files, console, *clock, keyboard, &errors};
    std::vector<std::string> lines;
    int status = kep::RunCheck(platform, &lines);
    // The platform's line ends: the C library's text mode gives them.
    for (const std::string& line : lines) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0) {
      std::fputs("kep-check: the diagnostics could not all be written\n", stderr);
      status = kep::kExitFatal;
    }
    return status;
  }
  kep::Terminal terminal = kep::OpenTerminal(*clock);
  kep::Platform platform{*files, *terminal.console, *clock, *terminal.keyboard};
  const int status = kep::RunCheck(platform);
  if (terminal.console->failed()) {
    std::fputs("kep-check: the console output could not all be written\n", stderr);
  }
  return status;
}
