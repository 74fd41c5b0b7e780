// One check run from start to end: load DIRLIST, run the four passes in the
// pass frame, delete DIRLIST. Every failure ends up here.
#ifndef KEP_RUN_DRIVER_H_
#define KEP_RUN_DRIVER_H_

#include <string>
#include <vector>

namespace kep {

class Clock;
class ConsoleLines;
class Console;
class FileSystem;
class Keyboard;

// The run's exit statuses.
enum ExitStatus : int {
  kExitComplete = 0,  // a complete run, whatever it found
  kExitNoDirlist = 1,  // the run stopped with the DIRLIST message
  kExitFatal = 2,      // any other failure, or a bad command line
};

inline constexpr const char* kDirlistMessage =
    "DIRLIST is EMPTY. Please RUN CHK-KEP.BAT";
inline constexpr const char* kCheckedName = "kep-enu.txt";
inline constexpr const char* kDirlistName = "DIRLIST";
inline constexpr int kCheckedChannel = 2;
inline constexpr int kDirlistChannel = 3;

struct Platform {
  FileSystem& files;
  Console& console;
  Clock& clock;
  Keyboard& keyboard;
  // Where messages go when standard output carries the diagnostics
  // (standard error).
  ConsoleLines* errors = nullptr;
};

// The progress mark: "|" at the start of a run, then "\", "-", "/", "|", ...
// carried from pass to pass.
class Spinner {
 public:
  char Advance() {
    turn_ = (turn_ + 1) % 4;
    return state();
  }
  char state() const { return "|\\-/"[turn_]; }

 private:
  unsigned turn_ = 0;  // of "|", "\", "-", "/"
};

// One check run. With diagnostics, the run is the same, but its findings
// are noted there as --diagnostics shows them, and the DIRLIST message and
// fatal reports go to platform.errors.
int RunCheck(Platform& platform, std::vector<std::string>* diagnostics = nullptr);

}  // namespace kep

#endif  // KEP_RUN_DRIVER_H_
