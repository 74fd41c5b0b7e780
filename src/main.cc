// kep-check: checks kep-enu.txt against DIRLIST and writes kep-enu.Lst.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "run/console.h"
#include "run/driver.h"
#include "run/line_output.h"

namespace {

const char kSynopsis[] = "kep-check [-C DIR] [--write-dirlist] [--diagnostics]";

const char kUsage[] =
    "Usage: kep-check [-C DIR] [--write-dirlist] [--diagnostics]\n"
    "       kep-check --help | --version\n"
    "\n"
    "Checks the translation file kep-enu.txt in the current folder (or in DIR)\n"
    "and writes what it finds to the listing KEP-ENU.LST (a case variant of\n"
    "kep-enu.Lst that exists is replaced in place):\n"
    "  - every item holding \"???\", with the item before it;\n"
    "  - screen names after '@' not starting with s_, menu names after '#' not\n"
    "    starting with m_, and every screen name, marked when DIRLIST lacks it;\n"
    "  - items with one double quote, or with three or more;\n"
    "  - menu items ('$') with fewer than seven ';'.\n"
    "DIRLIST lists the screen bitmaps present; it is deleted at the end of a\n"
    "complete run.\n"
    "\n"
    "-C DIR: works in the folder DIR (--directory=DIR; several combine, as\n"
    "in git and make: -C a -C b is a/b).\n"
    "--write-dirlist: first writes DIRLIST anew from the names of the folder's\n"
    "*.bmp files (any letter case), one a line; chk-kep runs this.\n"
    "--diagnostics: the same run and listing, but standard output shows only\n"
    "the findings, one a line, in the order of their places in the file:\n"
    "  kep-enu.txt:12:1: warning: quotes: Title \"Main (1 double quote)\n"
    "(FILE:LINE:COLUMN: warning: CHECK: TEXT, the checks being remark, screen\n"
    "prefix, menu prefix, missing bitmap, quotes, menu fields, line ends and\n"
    "byte order mark; FILE is DIR/kep-enu.txt with -C DIR; columns count\n"
    "bytes); messages go to standard error, an overlong item's as\n"
    "FILE:LINE:COLUMN: error: .... In Vim, as often as needed, :make after\n"
    "  :set makeprg=chk-kep\\ --diagnostics\n"
    "or :set makeprg=kep-check\\ --write-dirlist\\ --diagnostics\n"
    "\n"
    "Exit status: 0 after a complete run, whatever it found; 1 when DIRLIST or\n"
    "kep-enu.txt is missing, or DIRLIST is empty; 2 after any other failure.\n"
    "With --diagnostics: 0 a complete run without findings, 1 one with\n"
    "findings, 2 no complete run (DIRLIST or kep-enu.txt missing included).\n";

int Print(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kep::kExitFatal;
}

int BadCommandLine(const std::string& what) {
  std::fprintf(stderr, "kep-check: %s; usage: %s\n", what.c_str(), kSynopsis);
  return kep::kExitFatal;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  if (argc == 2 && std::strcmp(argv[1], "/?") == 0) return Print(kUsage);
#endif
  enum { kHelp = 'h', kFolder = 'C', kVersion = 0x100, kDiagnostics, kWriteDirlist };
  static const option kOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {"directory", required_argument, nullptr, kFolder},
      {"version", no_argument, nullptr, kVersion},
      {"diagnostics", no_argument, nullptr, kDiagnostics},
      {"write-dirlist", no_argument, nullptr, kWriteDirlist},
      {nullptr, 0, nullptr, 0},
  };
  bool help = false, version = false, diagnostics = false;
  std::string folder;
  kep::RunOptions options;
  opterr = 0;  // the messages are ours
  for (int option; (option = getopt_long(argc, argv, "+:hC:", kOptions, nullptr)) != -1;) {
    switch (option) {
      case kHelp: help = true; break;
      case kFolder: {
        // A folder given again is taken in the one before it, as git and
        // make take several -C, unless it is absolute.
        const std::filesystem::path given(optarg);
        folder = folder.empty() || given.is_absolute() ? given.string()
                                                       : (std::filesystem::path(folder) / given).string();
        break;
      }
      case ':':
        return BadCommandLine(std::string("option '") + argv[optind - 1] + "' needs a folder");
      case kVersion: version = true; break;
      case kDiagnostics: diagnostics = true; break;
      case kWriteDirlist: options.write_dirlist = true; break;
      default: {
        // A short option by its letter (it may stand in a cluster), a long
        // one as it was given.
        const std::string given = optopt > 0 && optopt < 0x100
                                      ? std::string("-") + static_cast<char>(optopt)
                                      : std::string(argv[optind - 1]);
        return BadCommandLine("unknown option '" + given + "'");
      }
    }
  }
  if (optind < argc) {
    return BadCommandLine(std::string("unexpected argument '") + argv[optind] + "'");
  }
  if (help) return Print(kUsage);
  if (version) return Print("kep-check " KEP_VERSION "\n");
  if (!folder.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      if (!error) error = std::make_error_code(std::filesystem::exists(folder) ? std::errc::not_a_directory
                                                                             : std::errc::no_such_file_or_directory);
      std::fprintf(stderr, "kep-check: %s: cannot work there: %s\n", folder.c_str(), error.message().c_str());
      return kep::kExitFatal;
    }
    options.folder = folder;
  }

  kep::IgnoreInterrupts();
  std::unique_ptr<kep::Clock> clock = kep::MakeSystemClock();
  std::unique_ptr<kep::FileSystem> files = kep::MakeSystemFileSystem(options.folder.empty() ? "." : options.folder);
  kep::StandardStream standard_error = kep::OpenStandardError();
  kep::LineOutput errors(*standard_error.stream, standard_error.pipe, kep::kTextLineEnd, true);
  const unsigned cores = std::thread::hardware_concurrency();
  if (diagnostics) {
    kep::SilentConsole console;
    kep::NoKeyboard keyboard;
    kep::Platform platform{*files, console, *clock, keyboard, &errors, cores};
    kep::StandardStream standard_output = kep::OpenStandardOutput();
    kep::LineOutput lines(*standard_output.stream, standard_output.pipe, kep::kTextLineEnd, false);
    options.diagnostics = &lines;
    int status = kep::RunCheck(platform, options);
    if (!lines.Flush()) {
      errors.WriteLine("kep-check: the diagnostics could not all be written");
      status = kep::kExitFatal;
    }
    return status;
  }
  kep::Terminal terminal = kep::OpenTerminal();
  std::unique_ptr<kep::Console> console = kep::ConsoleFor(terminal, *clock);
  kep::Platform platform{*files, *console, *clock, *terminal.keyboard, &errors, cores};
  const int status = kep::RunCheck(platform, options);
  console->Flush();
  if (console->failed()) errors.WriteLine("kep-check: the console output could not all be written");
  return status;
}
