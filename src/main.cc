// kep-check: checks kep-enu.txt against DIRLIST and writes kep-enu.Lst.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/cores.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "run/command.h"
#include "run/command_line.h"
#include "run/line_output.h"

int main(int argc, char** argv) {
  kep::CommandLine line = kep::ParseCommandLine(argc, argv);
#ifdef _WIN32
  // The help, as Windows' own commands give it.
  if (argc == 2 && std::string_view(argv[1]) == "/?") {
    // Starting again from a default command line drops whatever the parser made of the argument,
    // so help is the one thing set here.
    line = kep::CommandLine();
    line.help = true;
  }
#endif
  kep::IgnoreInterrupts();
  const std::unique_ptr<kep::Clock> clock = kep::MakeSystemClock();
  kep::StandardStream standard_output = kep::OpenStandardOutput();
  kep::StandardStream standard_error = kep::OpenStandardError();
  // Declared after the stream it writes to, so it is destroyed before that stream is.
  kep::LineOutput errors(*standard_error.stream, standard_error.pipe, kep::kTextLineEnd, true);
  std::error_code error;
  // With an error code this reports failure instead of throwing; the run then goes on with an
  // empty current folder.
  const std::filesystem::path here = std::filesystem::current_path(error);
  // Built last from the locals above, which have to outlive the command that uses them; the
  // command's result becomes the exit status.
  kep::System system{
      .file_system = [](const std::string& folder) { return kep::MakeSystemFileSystem(folder); },
      .clock = *clock,
      .open_terminal = [] { return kep::OpenTerminal(); },
      .out = *standard_output.stream,
      .out_pipe = standard_output.pipe,
      .errors = errors,
      .version = KEP_VERSION,
      .current_folder = error ? std::string() : here.string(),
      .cores = kep::UsableCores(),
  };
  return kep::RunCommand(line, system);
}
