// What the program does with its command line: the help, a plain run in
// one folder, or a linter's run over one folder or many (some at once),
// its findings in one document or list in the order the folders were given,
// and the exit status, the worst of all.
#ifndef KEP_RUN_COMMAND_H_
#define KEP_RUN_COMMAND_H_

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "run/command_line.h"
#include "text/line_sink.h"

namespace kep {

// What the program needs of the system: made by main, faked by tests.
struct System {
  // The file system of a folder (a path, or "." for the current one).
  std::function<std::unique_ptr<FileSystem>(const std::string& folder)> file_system;
  Clock& clock;
  // Standard output as the terminal it may be, for a plain run.
  std::function<Terminal()> open_terminal;
  // Standard output for the findings, and whether it is a pipe.
  OutputStream& out;
  bool out_pipe = false;
  // Standard error, a line a message.
  LineSink& errors;
  std::string version;
  // The current folder's whole path, where the paths of the findings start.
  std::string current_folder;
  unsigned cores = 1;
};

int RunCommand(const CommandLine& line, System& system);

}  // namespace kep

#endif  // KEP_RUN_COMMAND_H_
