// One check run from start to end: load DIRLIST, run the four passes in the
// pass frame, delete DIRLIST. Every failure ends up here.
#ifndef KEP_RUN_DRIVER_H_
#define KEP_RUN_DRIVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "run/findings_output.h"
#include "text/line_places.h"
#include "text/line_sink.h"

namespace kep {

class Clock;
class Console;
class FileSystem;
class Keyboard;

// The run's exit statuses. A plain run: 0 complete, 1 the DIRLIST
// message, 2 any other failure. With --diagnostics, as linters have them:
// 0 complete without findings, 1 complete with findings, 2 no complete run.
enum ExitStatus : int {
  kExitComplete = 0,       // a complete run, whatever it found
  kExitDirlistMessage = 1, // stopped with the DIRLIST message: DIRLIST or
                           // the checked text file missing, DIRLIST empty
  kExitFindings = 1,       // --diagnostics: a complete run with findings
  kExitFatal = 2,          // any other failure, or a bad command line
};

inline constexpr const char* kDirlistMessage =
    "DIRLIST is EMPTY. Please RUN CHK-KEP.BAT";
inline constexpr const char* kCheckedName = "kep-enu.txt";
inline constexpr const char* kDirlistName = "DIRLIST";
inline constexpr int kCheckedChannel = 2;
inline constexpr int kDirlistChannel = 3;

// Below these sizes a run's work stays on fewer threads: starting a thread
// costs more than the work it would take over.
struct ThreadSizes {
  // The checked file's bytes from which the later passes read it beside
  // the first pass's read.
  std::int64_t read_beside_from = std::int64_t{512} << 10;
  // DIRLIST's bytes from which the name report splits its work over
  // threads.
  std::int64_t name_threads_from = std::int64_t{256} << 10;
  // The checked file's bytes from which a linter run places its findings,
  // reads their texts and makes their lines span by span on threads beside
  // the one that writes them out.
  std::int64_t place_beside_from = std::int64_t{512} << 10;
  // The checked file's bytes from which a run reads it in spans at once,
  // each span on a thread of its own doing the work of all four passes,
  // instead of once for each pass.
  std::int64_t spans_from = std::int64_t{4} << 20;
  // The least bytes of a span: a smaller one is read faster than a thread
  // for it starts.
  std::int64_t least_span = std::int64_t{256} << 10;
  // DIRLIST's bytes below which the file may be read in spans: a folder of
  // more bitmaps is checked for many screen names, which every span would
  // gather into a table of its own.
  std::int64_t spans_below_dirlist = std::int64_t{256} << 10;
  // DIRLIST's bytes from which the folder is listed on a thread of its own,
  // beside the passes: a folder of fewer bitmaps is listed faster than a
  // thread for it starts.
  std::int64_t list_beside_from = std::int64_t{8} << 10;
};

struct Platform {
  FileSystem& files;
  Console& console;
  Clock& clock;
  Keyboard& keyboard;
  // Standard error, where there is one: messages go there when standard
  // output carries the diagnostics, and so does a report that the console
  // could not show.
  LineSink* errors = nullptr;
  // How many threads can run at once here: the later passes' work takes
  // threads of its own beside the first pass's read where there are cores
  // for them.
  unsigned cores = 1;
  ThreadSizes threads = {};
};

// The progress mark: "|" at the start of a run, then "\", "-", "/", "|", ...
// carried from pass to pass.
class Spinner {
 public:
  // Where it stands in the cycle "|\-/", and count turns on from there.
  unsigned turn() const { return turn_; }
  void Skip(std::int64_t count) { turn_ = static_cast<unsigned>((turn_ + count) % 4); }

 private:
  unsigned turn_ = 0;  // of "|", "\", "-", "/"
};

struct RunOptions {
  // DIRLIST made first from the folder's bitmap files.
  bool write_dirlist = false;
  // A linter's run (kep-check --format): the run is the same, but its
  // findings go there with their places, and the failure that stops it
  // too, and messages go to platform.errors in the form editors read.
  FindingsOutput* findings = nullptr;
  // Whether the findings' columns count bytes or characters.
  ColumnUnit column_unit = ColumnUnit::kByte;
  // The folder the run works in, as the user gave it (DIR of -C DIR), or
  // nothing for the current folder: what is shown names its files as
  // DIR/NAME, and the platform's file system is that folder's.
  std::string folder = {};
  // A plain run's transcript without its titles and marks: the error
  // summaries and the reports alone.
  bool quiet = false;
};

// One check run.
int RunCheck(Platform& platform, const RunOptions& options = {});

}  // namespace kep

#endif  // KEP_RUN_DRIVER_H_
