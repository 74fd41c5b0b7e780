#include "run/driver.h"

#include <new>
#include <optional>

#include "checks/listing.h"
#include "checks/passes.h"
#include "platform/clock.h"
#include "run/console.h"
#include "run/diagnostics.h"
#include "platform/failure.h"
#include "text/text_files.h"

namespace kep {
namespace {

class Run {
 public:
  Run(Platform& platform, const RunOptions& options)
      : platform_(platform),
        options_(options),
        console_(platform.console),
        messages_(options.diagnostics != nullptr && platform.errors != nullptr ? *platform.errors
                                                                                : console_),
        files_(platform.files),
        listing_(files_) {
    if (options.diagnostics != nullptr) diagnostics_.emplace();
  }

  int Execute();
  // The findings noted, as --diagnostics shows them.
  std::vector<std::string> DiagnosticLines() {
    return diagnostics_ ? diagnostics_->Lines(platform_.files) : std::vector<std::string>{};
  }
  ConsoleLines& messages() { return messages_; }
  bool no_bitmaps() const { return no_bitmaps_; }

 private:
  // DIRLIST anew from the folder's bitmap files; false when there were none.
  bool WriteDirlist();
  Text LoadDirectory();
  // Each pass by its own type, so that its work on an item is inlined into
  // the reading loop.
  template <typename ThePass>
  void RunPass(ThePass& pass);
  // A listing that is a link to an input would overwrite it.
  void RefuseListingOverAnInput();
  // The checked text file must stay as the first pass found it.
  void CheckUnchanged();
  // Shows a message where the run's messages go, and on standard error too
  // when the console could not show it; false when it reached neither.
  bool Say(const std::string& message);
  // The program's one message, where the cursor is, for a missing or empty
  // DIRLIST or a missing checked text file.
  int StopWithMessage();
  int Fatal(const Failure& failure);
  // Closes everything; a failure here is shown as a report of its own.
  bool CloseAllReporting();

  Platform& platform_;
  const RunOptions& options_;
  Console& console_;
  // Where the DIRLIST message and fatal reports go: the console, or with
  // --diagnostics standard error.
  ConsoleLines& messages_;
  TextFiles files_;
  std::optional<Diagnostics> diagnostics_;
  Listing listing_;
  Spinner spinner_;
  std::optional<FileInfo> checked_;  // as the first pass opened it
  bool no_bitmaps_ = false;
};

int Run::Execute() {
  try {
    // A second run in this folder is refused before it touches anything,
    // the screen included.
    files_.LockFolder();
    console_.Clear();
    // Whatever is shown is on the screen before a read that may wait, and
    // a long read does not hold it back for more than ~50 ms.
    console_.Flush();
    files_.SetBeforeRead([this] { console_.FlushIfDue(); });
    files_.CloseAll();
    if (options_.write_dirlist && !WriteDirlist()) no_bitmaps_ = true;
    const Text directory = LoadDirectory();
    if (directory.empty()) return StopWithMessage();
    RemarkPass remarks(listing_);
    RunPass(remarks);
    BitmapPass bitmaps(listing_, directory);
    RunPass(bitmaps);
    QuotePass quotes(listing_, console_);
    RunPass(quotes);
    MenuPass menus(listing_, console_);
    RunPass(menus);
    files_.DeleteFiles(kDirlistName);
    console_.ShowLine("");
    console_.ShowLine("Searching stopped.");
    console_.ShowLine("");
    console_.ShowLine("End of Program.");
    console_.Flush();
    return kExitComplete;
  } catch (const Failure& failure) {
    return failure.number() == kFileNotFound ? StopWithMessage() : Fatal(failure);
  } catch (const std::bad_alloc&) {
    return Fatal(Failure(kOutOfStringSpace));
  }
}

bool Run::WriteDirlist() {
  std::vector<std::string> names = files_.FilesEndingIn(".bmp");
  const bool any = !names.empty();
  // No bitmaps at all: one empty line, so that the check runs and reports
  // every screen missing, which is the truth (an empty DIRLIST would stop
  // it). CR LF line ends: lines that end in LF alone would be read as one.
  if (!any) names.emplace_back();
  files_.ReplaceWithLines(kDirlistName, names);
  return any;
}

// The directory text: every item of DIRLIST followed by one blank. DIRLIST
// stays open until the first pass closes every file.
Text Run::LoadDirectory() {
  files_.OpenForReading(kDirlistName, kDirlistChannel);
  Text directory, item;
  while (!files_.AtEnd(kDirlistChannel)) {
    files_.ReadItem(kDirlistChannel, item);
    directory += item;
    directory += ' ';
  }
  return directory;
}

template <typename ThePass>
void Run::RunPass(ThePass& pass) {
  const PassFrame& frame = pass.Frame();
  for (const std::string& line : frame.console_before) console_.ShowLine(line);
  console_.Show("Searching : ");
  if (frame.listing == ListingOpen::kNew) {
    RefuseListingOverAnInput();
    listing_.OpenNew(platform_.clock.Now());
  } else {
    listing_.OpenToAppend();
  }
  listing_.WriteFrame(frame.section_title);
  console_.Flush();
  files_.OpenForReading(kCheckedName, kCheckedChannel);
  CheckUnchanged();
  if (diagnostics_) diagnostics_->SetFile(files_.NameOf(kCheckedChannel));
  pass.NoteFindingsIn(diagnostics_ ? &*diagnostics_ : nullptr);
  const Console::Cursor saved = console_.Where();
  files_.ReadEach(
      kCheckedChannel, [&] { console_.ShowMark(saved, spinner_.Advance()); },
      [&](std::string_view item, std::int64_t place) { pass.Item(item, place); });
  CheckUnchanged();
  pass.AfterLast();
  if (frame.close == CloseFiles::kCloseThenShow) files_.CloseAll();
  if (frame.console_after) console_.ShowLine(*frame.console_after);
  if (frame.close == CloseFiles::kShowThenClose) files_.CloseAll();
  console_.Flush();
}

void Run::CheckUnchanged() {
  const FileInfo now = files_.InfoOf(kCheckedChannel);
  if (!checked_) {
    checked_ = now;
    return;
  }
  if (now.id != checked_->id || now.size != checked_->size ||
      now.modified_ns != checked_->modified_ns) {
    const std::string name = files_.NameOf(kCheckedChannel);
    throw Failure(kPathFileAccessError, "reading", name,
                  name + " changed during the run; run the check again");
  }
}

void Run::RefuseListingOverAnInput() {
  for (const char* input : {kCheckedName, kDirlistName}) {
    if (files_.SameFile(kListingName, input)) {
      const std::string listing = files_.Resolve(kListingName);
      throw Failure(kFileAlreadyOpen, "opening", listing,
                    listing + " is the same file as " + files_.Resolve(input));
    }
  }
}

bool Run::Say(const std::string& message) {
  messages_.ShowLine(message);
  console_.Flush();
  if (&messages_ != &console_ || !console_.failed()) return true;
  if (platform_.errors == nullptr) return false;
  platform_.errors->ShowLine(message);
  return true;
}

bool Run::CloseAllReporting() {
  try {
    files_.CloseAll();
    return true;
  } catch (const Failure& failure) {
    Say(failure.Report());
    return false;
  }
}

int Run::StopWithMessage() {
  Say(kDirlistMessage);
  const bool closed = CloseAllReporting();
  console_.Flush();
  return closed ? kExitDirlistMessage : kExitFatal;
}

int Run::Fatal(const Failure& failure) {
  Say(failure.Report());
  // The listing keeps what was written before the failure.
  CloseAllReporting();
  // A key is awaited only under a report that is on the screen.
  if (&messages_ == &console_ && !console_.failed() && platform_.keyboard.Interactive()) {
    messages_.ShowLine("Hit any key to return to system");
    console_.Flush();
    platform_.keyboard.WaitForKey();
  }
  console_.Flush();
  return kExitFatal;
}

}  // namespace

int RunCheck(Platform& platform, const RunOptions& options) {
  Run run(platform, options);
  int status = run.Execute();
  // A transcript that could not be shown is a failure of its own.
  if (status == kExitComplete && platform.console.failed()) status = kExitFatal;
  if (options.diagnostics != nullptr) {
    try {
      *options.diagnostics = run.DiagnosticLines();
    } catch (const Failure& failure) {
      run.messages().ShowLine(failure.Report());
      status = kExitFatal;
    }
  }
  // Warnings go to standard error once the run is over, so that the
  // transcript on the screen stays as it is.
  if (run.no_bitmaps() && platform.errors != nullptr) {
    platform.errors->ShowLine(std::string("kep-check: ") + kNoBitmapsWarning);
  }
  return status;
}

}  // namespace kep
