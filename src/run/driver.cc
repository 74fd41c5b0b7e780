#include "run/driver.h"

#include <new>
#include <optional>

#include "checks/listing.h"
#include "checks/passes.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "run/console.h"
#include "run/diagnostics.h"
#include "text/failure.h"
#include "text/text_files.h"

namespace kep {
namespace {

class Run {
 public:
  Run(Platform& platform, bool diagnostics)
      : platform_(platform),
        console_(platform.console),
        messages_(diagnostics && platform.errors != nullptr ? *platform.errors : console_),
        files_(platform.files),
        listing_(files_) {
    if (diagnostics) diagnostics_.emplace(files_, kCheckedChannel);
  }

  int Execute();
  // The findings noted, as --diagnostics shows them.
  std::vector<std::string> DiagnosticLines() {
    return diagnostics_ ? diagnostics_->Lines(platform_.files) : std::vector<std::string>{};
  }
  ConsoleLines& messages() { return messages_; }

 private:
  Text LoadDirectory();
  // Each pass by its own type, so that its work on an item is inlined into
  // the reading loop.
  template <typename ThePass>
  void RunPass(ThePass& pass);
  // A listing that is a link to an input would overwrite it.
  void RefuseListingOverAnInput();
  // The program's one message, where the cursor is, for a missing or empty
  // DIRLIST or a missing checked text file.
  int StopWithMessage();
  int Fatal(const Failure& failure);
  // Closes everything; a failure here is shown as a report of its own.
  bool CloseAllReporting();

  Platform& platform_;
  Console& console_;
  // Where the DIRLIST message and fatal reports go: the console, or with
  // --diagnostics standard error.
  ConsoleLines& messages_;
  TextFiles files_;
  std::optional<Diagnostics> diagnostics_;
  Listing listing_;
  Spinner spinner_;
};

int Run::Execute() {
  try {
    // A second run in this folder is refused before it touches anything,
    // the screen included.
    platform_.files.LockFolder();
    console_.Clear();
    // Whatever is shown is on the screen before a read that may wait, and
    // a long read does not hold it back for more than ~50 ms.
    console_.Flush();
    files_.SetBeforeRead([this] { console_.FlushIfDue(); });
    files_.CloseAll();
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
  pass.NoteFindingsIn(diagnostics_ ? &*diagnostics_ : nullptr);
  const Console::Cursor saved = console_.Where();
  files_.ReadEach(
      kCheckedChannel, [&] { console_.ShowMark(saved, spinner_.Advance()); },
      [&](std::string_view item) { pass.Item(item); });
  pass.AfterLast();
  if (frame.close == CloseFiles::kBeforeConsoleAfter) files_.CloseAll();
  if (frame.console_after) console_.ShowLine(*frame.console_after);
  if (frame.close == CloseFiles::kAfterConsoleAfter) files_.CloseAll();
  console_.Flush();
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

bool Run::CloseAllReporting() {
  try {
    files_.CloseAll();
    return true;
  } catch (const Failure& failure) {
    messages_.ShowLine(failure.Report());
    return false;
  }
}

int Run::StopWithMessage() {
  messages_.ShowLine(kDirlistMessage);
  const bool closed = CloseAllReporting();
  console_.Flush();
  return closed ? kExitNoDirlist : kExitFatal;
}

int Run::Fatal(const Failure& failure) {
  messages_.ShowLine(failure.Report());
  // The listing keeps what was written before the failure.
  CloseAllReporting();
  if (platform_.keyboard.Interactive()) {
    messages_.ShowLine("Hit any key to return to system");
    console_.Flush();
    platform_.keyboard.WaitForKey();
  }
  console_.Flush();
  return kExitFatal;
}

}  // namespace

int RunCheck(Platform& platform, std::vector<std::string>* diagnostics) {
  Run run(platform, diagnostics != nullptr);
  int status = run.Execute();
  // A transcript that could not be shown is a failure of its own.
  if (status == kExitComplete && platform.console.failed()) status = kExitFatal;
  if (diagnostics != nullptr) {
    try {
      *diagnostics = run.DiagnosticLines();
    } catch (const Failure& failure) {
      run.messages().ShowLine(failure.Report());
      status = kExitFatal;
    }
  }
  return status;
}

}  // namespace kep
