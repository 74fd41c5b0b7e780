#include "run/command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "run/console.h"
#include "run/driver.h"
#include "run/findings_output.h"
#include "run/formats.h"
#include "run/line_output.h"
#include "text/text.h"

namespace kep {
namespace {

// A folder to check: its path as the user gave it (with -C before it), or
// empty for the current folder.
struct Folder {
  std::string path;
  std::string error;  // why it cannot be checked, when it cannot
};

bool IsCheckedName(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return Upper(name) == "KEP-ENU.TXT";
}

// The folder an argument names: itself, or the folder of a kep-enu.txt.
Folder FolderOf(const std::string& before, const std::string& given) {
  const std::filesystem::path path =
      before.empty() || std::filesystem::path(given).is_absolute() ? std::filesystem::path(given)
                                                                   : std::filesystem::path(before) / given;
  // The current folder as such: its files named without "./".
  const auto as_given = [](const std::filesystem::path& folder) {
    return folder.empty() || folder.lexically_normal() == "." ? std::string() : folder.string();
  };
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return Folder{as_given(path), {}};
  if (std::filesystem::is_regular_file(path, error) && IsCheckedName(path)) {
    return Folder{as_given(path.parent_path()), {}};
  }
  if (!error) {
    error = std::make_error_code(std::filesystem::exists(path, error) ? std::errc::not_a_directory
                                                                      : std::errc::no_such_file_or_directory);
  }
  return Folder{path.string(), path.string() + ": cannot work there: " + error.message()};
}

// The folders of the arguments, each once, in the order given.
std::vector<Folder> FoldersOf(const CommandLine& line) {
  std::vector<Folder> folders;
  if (line.folders.empty()) {
    folders.push_back(line.folder.empty() ? Folder{} : FolderOf({}, line.folder));
    return folders;
  }
  std::vector<std::string> seen;
  for (const std::string& given : line.folders) {
    Folder folder = FolderOf(line.folder, given);
    const std::string same = std::filesystem::path(folder.path.empty() ? "." : folder.path).lexically_normal().string();
    if (std::find(seen.begin(), seen.end(), same) != seen.end()) continue;
    seen.push_back(same);
    folders.push_back(std::move(folder));
  }
  return folders;
}

// Lines kept to be given on later, in order.
class KeptLines : public LineSink {
 public:
  void WriteLine(std::string_view text) override { lines_.emplace_back(text); }
  void GiveTo(LineSink& out) const {
    for (const std::string& line : lines_) out.WriteLine(line);
  }

 private:
  std::vector<std::string> lines_;
};

int Print(System& system, std::string_view text) {
  LineOutput out(system.out, system.out_pipe, kTextLineEnd, false);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.WriteLine(text.substr(at, end - at));
    at = end + 1;
  }
  return out.Flush() ? kExitComplete : kExitFatal;
}

// One folder of a linter's run: its findings to findings, its messages to
// errors; its exit status.
int CheckFolder(const CommandLine& line, System& system, const Folder& folder, FindingsOutput& findings,
                LineSink& errors, unsigned cores) {
  findings.BeginFolder(folder.path.empty() ? "." : folder.path);
  int status = kExitFatal;
  if (!folder.error.empty()) {
    errors.WriteLine("kep-check: " + folder.error);
    findings.Stopped(StopRecord{{}, std::nullopt, folder.error});
  } else {
    std::unique_ptr<FileSystem> files = system.file_system(folder.path.empty() ? "." : folder.path);
    SilentConsole console;
    NoKeyboard keyboard;
    Platform platform{*files, console, system.clock, keyboard, &errors, cores};
    RunOptions options;
    options.write_dirlist = line.write_dirlist;
    options.findings = &findings;
    options.column_unit = line.column_unit.value_or(*line.format == Format::kSarif ? ColumnUnit::kChar
                                                                                    : ColumnUnit::kByte);
    options.folder = folder.path;
    status = RunCheck(platform, options);
  }
  findings.EndFolder(status);
  return status;
}

// The folders checked jobs at once, each folder's findings and messages
// kept and given on once the folders before it have been; the worst exit
// status.
int CheckAtOnce(const CommandLine& line, System& system, const std::vector<Folder>& folders, FindingsOutput& out,
                unsigned jobs, unsigned cores) {
  struct Result {
    RecordedOutput findings;
    KeptLines errors;
    int status = 0;
    bool done = false;
  };
  std::vector<Result> results(folders.size());
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable done;
  int worst = kExitComplete;
  std::vector<std::jthread> workers;
  for (unsigned i = 0; i < jobs; ++i) {
    workers.emplace_back([&] {
      for (std::size_t at; (at = next.fetch_add(1)) < folders.size();) {
        Result& result = results[at];
        result.status = CheckFolder(line, system, folders[at], result.findings, result.errors, cores);
        const std::lock_guard<std::mutex> lock(mutex);
        result.done = true;
        done.notify_all();
      }
    });
  }
  for (Result& result : results) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return result.done; });
    }
    result.errors.GiveTo(system.errors);
    result.findings.GiveTo(out);
    worst = std::max(worst, result.status);
    result.findings = RecordedOutput();  // given on: its memory goes
  }
  return worst;
}

// A linter's run over the folders, jobs of them at once, their findings
// given on in the order of the folders.
int Lint(const CommandLine& line, System& system, const std::vector<Folder>& folders) {
  LineOutput out(system.out, system.out_pipe, kTextLineEnd, false);
  FormatSettings settings;
  settings.unit = line.column_unit.value_or(*line.format == Format::kSarif ? ColumnUnit::kChar : ColumnUnit::kByte);
  settings.version = system.version;
  settings.base_folder = system.current_folder;
  const std::unique_ptr<FormatOutput> format = MakeFormat(*line.format, out, settings);
  format->Begin();
  const unsigned jobs = std::max(1u, std::min<unsigned>(line.jobs != 0 ? line.jobs : system.cores,
                                                       static_cast<unsigned>(folders.size())));
  // The cores the folders' own threads share.
  const unsigned cores = std::max(1u, system.cores / jobs);
  int worst = kExitComplete;
  if (jobs == 1) {
    for (const Folder& folder : folders) {
      worst = std::max(worst, CheckFolder(line, system, folder, *format, system.errors, cores));
    }
  } else {
    worst = CheckAtOnce(line, system, folders, *format, jobs, cores);
  }
  format->End(worst);
  if (!out.Flush()) {
    system.errors.WriteLine("kep-check: the findings could not all be written");
    return kExitFatal;
  }
  return worst;
}

// A plain run in one folder, its transcript on standard output.
int CheckPlainly(const CommandLine& line, System& system, const Folder& folder) {
  if (!folder.error.empty()) {
    system.errors.WriteLine("kep-check: " + folder.error);
    return kExitFatal;
  }
  std::unique_ptr<FileSystem> files = system.file_system(folder.path.empty() ? "." : folder.path);
  Terminal terminal = system.open_terminal();
  std::unique_ptr<Console> console = ConsoleFor(terminal, system.clock);
  Platform platform{*files, *console, system.clock, *terminal.keyboard, &system.errors, system.cores};
  RunOptions options;
  options.write_dirlist = line.write_dirlist;
  options.folder = folder.path;
  options.quiet = line.quiet;
  const int status = RunCheck(platform, options);
  console->Flush();
  if (console->failed()) system.errors.WriteLine("kep-check: the console output could not all be written");
  return status;
}

}  // namespace

int RunCommand(const CommandLine& line, System& system) {
  if (!line.error.empty()) {
    system.errors.WriteLine("kep-check: " + line.error + "; usage: " + kSynopsis);
    return kExitFatal;
  }
  if (line.help) return Print(system, kUsage);
  if (line.version) return Print(system, "kep-check " + system.version + "\n");
  const std::vector<Folder> folders = FoldersOf(line);
  if (line.format) return Lint(line, system, folders);
  return CheckPlainly(line, system, folders.front());
}

}  // namespace kep
