/*
 * Turns argv into a CommandLine and holds the help texts. ParseCommandLine hands each option
 * getopt_long returns to Take, puts the words left over into folders, then has Judge test which
 * settings go together. Both report through one callback that keeps the first message, and parsing
 * goes on after an error, so a caller must look at error before it trusts the other fields. Take
 * reads getopt's globals (optarg, optopt, optind), so it has to run before the next getopt_long
 * call, and two threads must not parse at once.
 */
#include "run/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kep {

// RunCommand appends this to the error message as part of one line, so it holds no newline.
const char kSynopsis[] = "kep-check [-C DIR] [--write-dirlist] [--quiet | --format=FORMAT] [FOLDER]...";

// Every line needs its newline, the last one too: Print looks for the next one and goes on from
// the byte after it, so text without a final newline would send it back to the start.
const char kUsage[] =
    "Usage: kep-check [-C DIR] [--write-dirlist] [--quiet] [FOLDER]\n"
    "       kep-check --format=FORMAT [-C DIR] [--write-dirlist] [--column-unit=UNIT]\n"
    "                 [-j N] [FOLDER | FOLDER/kep-enu.txt]...\n"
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
    "complete run. Standard error warns of a file that reads wrong (an unclosed\n"
    "quote, a Ctrl-Z before more text, NUL bytes, UTF-16, and more).\n"
    "\n"
    "  -C DIR, --directory=DIR  work in DIR; several combine, as in git and make\n"
    "                           (-C a -C b is a/b)\n"
    "  --write-dirlist          first write DIRLIST anew from the names of the\n"
    "                           folder's *.bmp files (any letter case), one a\n"
    "                           line; chk-kep runs this\n"
    "  --quiet                  no titles and no marks: the transcript holds the\n"
    "                           error summaries and the reports alone\n"
    "  --format=FORMAT          a linter's run: the same run and listing, but\n"
    "                           standard output carries the findings with their\n"
    "                           places, as gcc, github, json or sarif\n"
    "  --diagnostics            --format=gcc, lines as compilers write them:\n"
    "      kep-enu.txt:12:1: warning: quotes: Title \"Main (1 double quote)\n"
    "  --column-unit=UNIT       columns count byte (the default, but for sarif)\n"
    "                           or char: UTF-8 characters where a line is valid\n"
    "  -j N, --jobs=N           check N folders at once (default: the cores)\n"
    "\n"
    "With --format, each FOLDER (or the folder of each kep-enu.txt given, as\n"
    "pre-commit passes them) is checked as -C FOLDER checks it, and messages go\n"
    "to standard error. In Vim, :set makeprg=chk-kep\\ --diagnostics and :make.\n"
    "man kep-check tells every check and format.\n"
    "\n"
    "Exit status: 0 after a complete run, whatever it found; 1 when DIRLIST or\n"
    "kep-enu.txt is missing, or DIRLIST is empty; 2 after any other failure.\n"
    "With --format: 0 every folder checked without findings, 1 findings, 2 a\n"
    "folder not checked (DIRLIST or kep-enu.txt missing included).\n";

namespace {

// Options with a short form use its letter as their value, so -j and --jobs reach the same case in
// Take. The long-only ones start at 0x100, above every letter and above the ':' and '?' that
// getopt_long returns for errors.
enum Option : int {
  kHelp = 'h',
  kFolder = 'C',
  kJobs = 'j',
  kVersion = 0x100,
  kDiagnostics,
  kFormat,
  kColumnUnit,
  kWriteDirlist,
  kQuiet,
};

// A folder given again is taken in the one before it, unless it is
// absolute.
std::string Combined(const std::string& before, const char* given) {
  const std::filesystem::path path(given);
  // With "a" before, "b" gives "a/b" and "/c" gives "/c".
  if (before.empty() || path.is_absolute()) return path.string();
  return (std::filesystem::path(before) / path).string();
}

}  // namespace

namespace {

// The null third field makes getopt_long return the fourth as its result. The all-zero row ends
// the table and must stay last.
const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"directory", required_argument, nullptr, kFolder},
    {"jobs", required_argument, nullptr, kJobs},
    {"version", no_argument, nullptr, kVersion},
    {"diagnostics", no_argument, nullptr, kDiagnostics},
    {"format", required_argument, nullptr, kFormat},
    {"column-unit", required_argument, nullptr, kColumnUnit},
    {"write-dirlist", no_argument, nullptr, kWriteDirlist},
    {"quiet", no_argument, nullptr, kQuiet},
    {nullptr, 0, nullptr, 0},
};

// Takes an option that getopt_long read (its argument in optarg); says
// what is wrong with it through bad.
template <typename Bad>
void Take(int option, CommandLine& line, bool& diagnostics, char** argv, Bad&& bad) {
  switch (option) {
    case kHelp: line.help = true; break;
    case kFolder: line.folder = Combined(line.folder, optarg); break;
    case kJobs: {
      char* end = nullptr;
      // strtol sets errno on overflow but never clears it, so an old value would look like a
      // failure.
      errno = 0;
      const long jobs = std::strtol(optarg, &end, 10);
      // "x" leaves end at optarg and "4x" leaves it at the 'x', so both are refused. Zero is
      // refused too, because jobs == 0 means that -j was not given.
      if (errno != 0 || end == optarg || *end != '\0' || jobs < 1 || jobs > 1024) {
        bad(std::string("option '-j' needs a number from 1 to 1024, not '") + optarg + "'");
      } else {
        line.jobs = static_cast<unsigned>(jobs);
      }
      break;
    }
    case kVersion: line.version = true; break;
    case kDiagnostics: diagnostics = true; break;
    case kFormat:
      if (const std::optional<Format> format = FormatNamed(optarg)) {
        line.format = format;
      } else {
        bad(std::string("unknown format '") + optarg + "': gcc, github, json or sarif");
      }
      break;
    case kColumnUnit:
      if (std::string_view(optarg) == "byte" || std::string_view(optarg) == "char") {
        line.column_unit = std::string_view(optarg) == "char" ? ColumnUnit::kChar : ColumnUnit::kByte;
      } else {
        bad(std::string("unknown column unit '") + optarg + "': byte or char");
      }
      break;
    case kWriteDirlist: line.write_dirlist = true; break;
    case kQuiet: line.quiet = true; break;
    // The argument is missing. For a long option optopt holds its value from the table, so --jobs
    // and -j both ask for "a number".
    case ':': {
      const std::string given = argv[optind - 1];
      bad("option '" + given.substr(0, given.find('=')) + "' needs " +
          (optopt == kJobs ? "a number" : optopt == kFolder ? "a folder" : "a value"));
      break;
    }
    // optopt is 0 for an unknown long name, which selects the word from argv. In a cluster such as
    // -xh, optind has not yet moved past the word when x is refused, so argv[optind - 1] would be
    // the word before it.
    default: {
      // A short option by its letter (it may stand in a cluster), a long
      // one as it was given.
      const std::string given = optopt > 0 && optopt < 0x100 ? std::string("-") + static_cast<char>(optopt)
                                                              : std::string(argv[optind - 1]);
      bad("unknown option '" + given + "'");
    }
  }
}

// What goes together and what does not.
template <typename Bad>
void Judge(CommandLine& line, bool diagnostics, Bad&& bad) {
  // This comes first so that --diagnostics counts as a format below: "--diagnostics -j 4" is
  // accepted.
  if (diagnostics) {
    if (line.format && *line.format != Format::kGcc) bad("--diagnostics is --format=gcc, not another format");
    line.format = Format::kGcc;
  }
  if (!line.format) {
    if (line.column_unit) bad("--column-unit is for a run with --format");
    if (line.jobs != 0) bad("-j is for a run with --format");
    if (line.folders.size() > 1) bad("more than one folder is for a run with --format");
  } else if (line.quiet) {
    bad("--quiet is for a plain run, not one with --format");
  }
  if ((line.help || line.version) && !line.folders.empty()) {
    bad("unexpected argument '" + line.folders.front() + "'");
  }
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool diagnostics = false;
  opterr = 0;  // the messages are ours
  optind = 0;  // from the start, however often it is asked
  // Since Take runs before Judge, a bad value outranks its consequences: "--format=xml -j 2"
  // reports the unknown format, not that -j lacks a --format.
  const auto bad = [&](std::string what) {
    if (line.error.empty()) line.error = std::move(what);
  };
  // The '+' stops at the first word that is no option, so in "a --quiet" both words become
  // folders. The ':' after it makes a missing argument come back as ':' instead of '?', which Take
  // relies on.
  for (int option; (option = getopt_long(argc, argv, "+:hC:j:", kOptions, nullptr)) != -1;) {
    Take(option, line, diagnostics, argv, bad);
  }
  for (int i = optind; i < argc; ++i) line.folders.emplace_back(argv[i]);
  Judge(line, diagnostics, bad);
  return line;
}

}  // namespace kep
