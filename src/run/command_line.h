// kep-check's command line, read with getopt_long: what it asks for, or
// what is wrong with it.
#ifndef KEP_RUN_COMMAND_LINE_H_
#define KEP_RUN_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

#include "run/formats.h"
#include "text/line_places.h"

namespace kep {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool write_dirlist = false;
  bool quiet = false;
  // A linter's run: its findings in this format (--diagnostics is gcc).
  std::optional<Format> format;
  std::optional<ColumnUnit> column_unit;  // as given
  // -C DIR, the folders given again taken in the one before (as git and
  // make take them), unless absolute; empty for the current folder.
  std::string folder;
  // The arguments: folders, or checked files, as given.
  std::vector<std::string> folders;
  // -j N: folders checked at once; 0 for as many as the machine has cores.
  unsigned jobs = 0;
  // What is wrong with the line, when something is.
  std::string error;
};

// argv as the program was given it.
CommandLine ParseCommandLine(int argc, char** argv);

// "kep-check [-C DIR] ...": the synopsis a bad command line names.
extern const char kSynopsis[];
// The help.
extern const char kUsage[];

}  // namespace kep

#endif  // KEP_RUN_COMMAND_LINE_H_
