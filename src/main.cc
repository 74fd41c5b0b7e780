// kep-check: checks kep-enu.txt against DIRLIST and writes kep-enu.Lst.
#include <cstdio>
#include <cstring>
#include <memory>

#include "run/driver.h"
#include "platform/terminal.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace {

const char kUsage[] =
    "Usage: kep-check [--help | --version]\n"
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
    "Exit status: 0 after a complete run, whatever it found; 1 when DIRLIST or\n"
    "kep-enu.txt is missing, or DIRLIST is empty; 2 after any other failure.\n";

}  // namespace

int main(int argc, char** argv) {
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
    std::fprintf(stderr,
                 "kep-check: unexpected argument '%s'; usage: kep-check "
                 "[--help | --version]\n",
                 argv[1]);
    return kep::kExitFatal;
  }
  kep::IgnoreInterrupts();
  std::unique_ptr<kep::Clock> clock = kep::MakeSystemClock();
  std::unique_ptr<kep::FileSystem> files = kep::MakeSystemFileSystem();
  kep::Terminal terminal = kep::OpenTerminal(*clock);
  kep::Platform platform{*files, *terminal.console, *clock, *terminal.keyboard};
  const int status = kep::RunCheck(platform);
  if (terminal.console->failed()) {
    std::fputs("kep-check: the console output could not all be written\n", stderr);
  }
  return status;
}
