#include "run/driver.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "checks/file_facts.h"
#include "checks/listing.h"
#include "checks/passes.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/console.h"
#include "run/deferred_lines.h"
#include "run/diagnostics.h"
#include "run/read_beside.h"
#include "platform/failure.h"
#include "text/line_places.h"
#include "text/text_files.h"

namespace kep {
namespace {

// About how many entries a DIRLIST of that many bytes has, before it is
// read: a line holds a bitmap's name, ".bmp" and the line end, mostly 16
// bytes or more. Where the guess falls short, the name table grows on the
// way.
std::size_t EntriesAbout(std::int64_t dirlist_bytes) {
  constexpr std::int64_t kBytesALine = 16;
  return static_cast<std::size_t>(dirlist_bytes / kBytesALine);
}

// A later pass whose work on the items is done ahead of its frame, in the
// first pass's read of the checked file or in a read of its own beside it:
// what it writes is kept with the number of the item it came at, and so is
// a failure, which ends its work there. Its own frame then shows both
// again, item by item, as a read of its own would have. On cache lines of
// its own: the work of another pass may go on at once on another thread.
template <typename ThePass>
struct alignas(64) LaterPass {
  template <typename... Args>
  explicit LaterPass(FileSystem& fs, Args&&... args) : lines(fs), pass(lines, std::forward<Args>(args)...) {}

  void Item(std::string_view item, ItemPlace place, std::int64_t number) {
    if (failure) return;
    lines.SetItem(number);
    if (notes != nullptr) notes->SetItem(number);
    try {
      pass.Item(item, place);
    } catch (...) {
      Fail(std::current_exception(), number);
    }
  }
  // A failure after the ticks of ticked items; the first one holds.
  void Fail(std::exception_ptr what, std::int64_t ticked) {
    if (failure) return;
    failure = std::move(what);
    failed_at = ticked;
  }

  DeferredLines lines;
  ThePass pass;
  Diagnostics::PassFindings* notes = nullptr;  // with --diagnostics
  std::exception_ptr failure = nullptr;
  std::int64_t failed_at = 0;  // the items ticked before the failure
  // The pass's read of its own, where it has one; the last member, so that
  // it ends first.
  ReadBeside beside;
};

class Run {
 public:
  Run(Platform& platform, const RunOptions& options)
      : platform_(platform),
        options_(options),
        console_(platform.console),
        messages_(options.diagnostics != nullptr && platform.errors != nullptr ? *platform.errors
                                                                                : console_),
        files_(platform.files, options.folder),
        listing_(files_) {
    if (options.diagnostics != nullptr) diagnostics_.emplace();
  }

  // The run, then what is said after it; gives the exit status.
  int Complete();

 private:
  // DIRLIST anew from the folder's bitmap files; false when there were none.
  bool WriteDirlist();
  // The directory text from DIRLIST, open on its channel and of that many
  // bytes: every item followed by one blank.
  void LoadDirectory(Text& directory, std::int64_t bytes);
  // The pass frame around a pass's items: items(saved) makes the tick and
  // the pass's work for each item, saved being where the mark is drawn.
  // Each pass by its own type, so that its work on an item is inlined into
  // the loop.
  template <typename ThePass, typename Items>
  void RunPass(ThePass& pass, Items&& items);
  // The progress tick comes before each item. The ticks of items read from
  // a buffer are counted, and drawn at once before the next read (which may
  // wait), after the last item, and before a failure is reported: the
  // console shows them as one tick an item would.
  void CountTick() { ++unshown_ticks_; }
  void ShowCountedTicks() {
    Ticks(tick_place_, unshown_ticks_);
    unshown_ticks_ = 0;
  }
  // The ticks of count items at once, as one tick an item would show them.
  void Ticks(const Console::Cursor& saved, std::int64_t count) {
    if (count <= 0) return;
    console_.ShowMarks(saved, spinner_.turn(), count);
    spinner_.Skip(count);
    frame_items_ += count;
  }
  // With --diagnostics, after a failure: the findings a run that read the
  // file pass by pass would have noted by then.
  void KeepFindingsUpToTheFailure();
  // The items of a pass whose work was done ahead: each tick, and what the
  // work wrote at that item, or the failure it met there.
  template <typename ThePass>
  void Replay(LaterPass<ThePass>& later, std::int64_t items, const Console::Cursor& saved);
  // A later pass's work on the items in a read of its own, the nth beside
  // the first pass's read, where there is a core for it and the file can be
  // read so; false where its work is to be done in the first pass's read.
  // Started before the first pass opens the file, which must then find it
  // as the first read beside did.
  template <typename ThePass>
  bool StartReadBeside(LaterPass<ThePass>& later, unsigned nth);
  // A listing that is a link to an input would overwrite it.
  void RefuseListingOverAnInput();
  // The checked text file must stay as the first pass found it.
  void CheckUnchanged();
  // Shows a message where the run's messages go, and on standard error too
  // when the console could not show it, or, for a fatal report, when the
  // console is no screen; false when it reached neither.
  bool ShowMessage(const std::string& message, bool report = false);
  int Execute();
  // The program's one message, where the cursor is, for a missing or empty
  // DIRLIST or a missing checked text file (the failure, when one said it).
  int StopWithMessage(const Failure* failure);
  int Fatal(const Failure& failure);
  // With --diagnostics: the findings the run kept, with their places; once.
  void ShowFindings();
  // With --diagnostics, once the run is over: the findings, where they were
  // not shown yet, then how the run ends.
  int EndDiagnostics(int status);
  // After a plain run: warnings for a file that reads wrong.
  void WarnOfTheFileFacts();
  // The path of a file of the checked folder, as the user opens it from
  // where the command was given (DIR/NAME with -C DIR).
  std::string PathOf(const std::string& name) const { return files_.PathOf(name); }
  // Closes everything; a failure here is shown as a report of its own.
  bool CloseAllReporting();

  Platform& platform_;
  const RunOptions& options_;
  Console& console_;
  // Where the DIRLIST message and fatal reports go: the console, or with
  // --diagnostics standard error.
  LineSink& messages_;
  TextFiles files_;
  std::optional<Diagnostics> diagnostics_;
  Listing listing_;
  Spinner spinner_;
  std::optional<FileInfo> checked_;  // as the run first opened it
  FileFacts form_;                    // of the first pass's read
  bool form_known_ = false;          // the first pass read the whole file
  std::string checked_name_;         // as it was found
  std::string beside_name_;          // as the reads beside found it
  bool no_bitmaps_ = false;
  std::vector<std::string> warnings_;  // for standard error after the run
  bool findings_shown_ = false;
  // Where the run is: the pass whose frame runs (from 0; -1 before the
  // first), the items ticked in it, and whether its items are done.
  int frame_pass_ = -1;
  std::int64_t frame_items_ = 0;
  bool frame_items_done_ = false;
  std::int64_t unshown_ticks_ = 0;  // counted, not yet drawn
  RemarkPass* reading_remarks_ = nullptr;  // while the first pass reads
  Console::Cursor tick_place_;       // where they are drawn
};

int Run::Execute() {
  try {
    // A second run in this folder is refused before it touches anything,
    // the screen included.
    files_.LockFolder();
    // The folder is listed once a run; where there is a core for it, from
    // the start, so that a folder of thousands of bitmaps keeps nobody
    // waiting at the end.
    if (platform_.cores > 1) files_.ListFolderBeside();
    console_.Clear();
    // Whatever is shown is on the screen before a read that may wait, and
    // a long read does not hold it back for more than ~50 ms.
    console_.Flush();
    files_.SetBeforeRead([this] {
      // The read overwrites the item before, which the remark pass holds.
      if (reading_remarks_ != nullptr) reading_remarks_->KeepItemBefore();
      ShowCountedTicks();
      console_.FlushIfDue();
    });
    if (options_.write_dirlist && !WriteDirlist()) no_bitmaps_ = true;
    // DIRLIST stays open until the first pass closes every file. A run
    // without one reads nothing else.
    files_.OpenForReading(kDirlistName, kDirlistChannel);
    // The checked file is read once by the first pass, which gives each
    // item to the later passes' work too; or where there are cores for it,
    // once more for each later pass, on a thread of its own, beside the
    // first pass's read. These start before DIRLIST is read, whose text
    // only the report after the last item needs. The later passes' frames
    // show what their work did, item by item, in the order four reads
    // would show it.
    const std::int64_t dirlist_bytes = files_.InfoOf(kDirlistChannel).size;
    Text directory;
    RemarkPass remarks(listing_);
    LaterPass<BitmapPass> bitmaps(platform_.files, directory, EntriesAbout(dirlist_bytes),
                              platform_.cores > 1);
    LaterPass<QuotePass> quotes(platform_.files, console_);
    LaterPass<MenuPass> menus(platform_.files, console_);
    if (diagnostics_) {
      remarks.NoteFindingsIn(&diagnostics_->ForPass(0));
      bitmaps.pass.NoteFindingsIn(bitmaps.notes = &diagnostics_->ForPass(1));
      quotes.pass.NoteFindingsIn(quotes.notes = &diagnostics_->ForPass(2));
      menus.pass.NoteFindingsIn(menus.notes = &diagnostics_->ForPass(3));
    }
    // Asked once: the passes' own threads write beside these on every item.
    const bool bitmaps_here = !StartReadBeside(bitmaps, 1);
    const bool quotes_here = !StartReadBeside(quotes, 2);
    const bool menus_here = !StartReadBeside(menus, 3);
    LoadDirectory(directory, dirlist_bytes);
    if (directory.empty()) return StopWithMessage(nullptr);
    std::int64_t items = 0;
    RunPass(remarks, [&](const Console::Cursor& saved) {
      tick_place_ = saved;
      reading_remarks_ = &remarks;
      try {
        files_.ReadEach(
            kCheckedChannel, [&] { CountTick(); },
            [&](std::string_view item, ItemPlace place) {
              ++items;
              if (diagnostics_) diagnostics_->ForPass(0).SetItem(items);
              remarks.Item(item, place);
              if (bitmaps_here) bitmaps.Item(item, place, items);
              if (quotes_here) quotes.Item(item, place, items);
              if (menus_here) menus.Item(item, place, items);
            });
      } catch (...) {
        reading_remarks_ = nullptr;
        ShowCountedTicks();
        throw;
      }
      reading_remarks_ = nullptr;
      ShowCountedTicks();
    });
    RunPass(bitmaps.pass, [&](const Console::Cursor& saved) { Replay(bitmaps, items, saved); });
    RunPass(quotes.pass, [&](const Console::Cursor& saved) { Replay(quotes, items, saved); });
    RunPass(menus.pass, [&](const Console::Cursor& saved) { Replay(menus, items, saved); });
    // Before DIRLIST goes: where the findings cannot be shown, it stays.
    if (diagnostics_) ShowFindings();
    files_.DeleteFiles(kDirlistName);
    console_.ShowLine("");
    console_.ShowLine("Searching stopped.");
    console_.ShowLine("");
    console_.ShowLine("End of Program.");
    console_.Flush();
    return kExitComplete;
  } catch (const Failure& failure) {
    return failure.number() == kFileNotFound ? StopWithMessage(&failure) : Fatal(failure);
  } catch (const std::bad_alloc&) {
    return Fatal(Failure(kOutOfStringSpace));
  }
}

void Run::KeepFindingsUpToTheFailure() {
  if (!diagnostics_) return;
  // The work on the item the failure came at is not taken as done.
  diagnostics_->KeepUpTo(frame_pass_, frame_items_done_ ? std::numeric_limits<std::int64_t>::max()
                                                         : frame_items_ - 1);
}

bool Run::WriteDirlist() {
  std::vector<std::string> names = files_.FilesEndingIn(".bmp");
  // A name holding a line end would be read back as two entries, and other
  // control bytes are no name a user can check: such names are left out,
  // and said, escaped.
  std::erase_if(names, [&](const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      return false;
    }
    std::string shown;
    AppendPrintable(shown, PathOf(name));
    warnings_.push_back("kep-check: warning: " + shown +
                        ": left out of DIRLIST, as its name holds a line end or another control byte");
    return true;
  });
  const bool any = !names.empty();
  // No bitmaps at all: one empty line, so that the check runs and reports
  // every screen missing, which is the truth (an empty DIRLIST would stop
  // it). CR LF line ends: lines that end in LF alone would be read as one.
  if (!any) names.emplace_back();
  files_.ReplaceWithLines(kDirlistName, names);
  return any;
}

void Run::LoadDirectory(Text& directory, std::int64_t bytes) {
  // Mostly no larger than the file: its line ends become the blanks.
  directory.reserve(static_cast<std::size_t>(bytes) + 1);
  files_.ReadEach(kDirlistChannel, [] {}, [&](std::string_view item, ItemPlace) {
    directory += item;
    directory += ' ';
  });
}

template <typename ThePass, typename Items>
void Run::RunPass(ThePass& pass, Items&& items) {
  ++frame_pass_;
  frame_items_ = 0;
  frame_items_done_ = false;
  const PassFrame& frame = pass.Frame();
  for (const std::string& line : frame.console_before) console_.ShowLine(line);
  console_.Show("Searching : ");
  if (frame.listing == ListingOpen::kNew) {
    RefuseListingOverAnInput();
    listing_.OpenNew(NowToTheSecond(platform_.clock));
  } else {
    listing_.OpenToAppend();
  }
  listing_.WriteFrame(frame.section_title);
  console_.Flush();
  files_.OpenForReading(kCheckedName, kCheckedChannel);
  CheckUnchanged();
  const bool first = frame.listing == ListingOpen::kNew;
  if (first) {
    files_.WatchBytes(kCheckedChannel, &form_);
    checked_name_ = files_.NameOf(kCheckedChannel);
  }
  if (diagnostics_) {
    diagnostics_->SetFile(files_.NameOf(kCheckedChannel), PathOf(files_.NameOf(kCheckedChannel)));
  }
  const Console::Cursor saved = console_.Where();
  items(saved);
  frame_items_done_ = true;
  CheckUnchanged();
  if (first) form_known_ = true;
  pass.AfterLast();
  if (frame.close == CloseFiles::kCloseThenShow) files_.CloseAll();
  if (frame.console_after) console_.ShowLine(*frame.console_after);
  if (frame.close == CloseFiles::kShowThenClose) files_.CloseAll();
  console_.Flush();
}

template <typename ThePass>
void Run::Replay(LaterPass<ThePass>& later, std::int64_t items, const Console::Cursor& saved) {
  later.beside.Finish();
  const std::int64_t last = later.failure ? std::min(items, later.failed_at) : items;
  // The listing's lines and the console's ticks go to two files, so they
  // are given in runs of many items: the lines of a run, then its ticks at
  // once. Where giving out a line fails, the ticks up to its item come
  // first, as item by item would show them.
  constexpr std::int64_t kRun = std::int64_t{1} << 16;
  std::int64_t number = 0;
  while (number < last) {
    const std::int64_t upto = std::min(last, number + kRun);
    try {
      later.lines.ReleaseUpTo(upto, listing_);
    } catch (...) {
      Ticks(saved, later.lines.given_item() - number);
      throw;
    }
    Ticks(saved, upto - number);
    number = upto;
  }
  if (later.failure) std::rethrow_exception(later.failure);
  // What the pass writes after its last item goes straight to the listing.
  later.lines.PassOn(listing_);
  try {
    later.lines.CloseTemporary();
  } catch (const Failure& failure) {
    // A file of the system's temporary folder left behind: its name.
    warnings_.push_back("kep-check: warning: " + failure.Report());
  }
}

template <typename ThePass>
bool Run::StartReadBeside(LaterPass<ThePass>& later, unsigned nth) {
  // The first pass's read has a core, and each read beside it another.
  if (platform_.cores <= nth) return false;
  std::unique_ptr<ReadFile> file;
  try {
    if (beside_name_.empty()) beside_name_ = files_.Resolve(kCheckedName);
    if (beside_name_.empty()) return false;
    file = platform_.files.OpenReadBeside(beside_name_);
    if (!file) return false;
    const FileInfo info = file->Info();
    // The first pass refuses any other kind of file, which a read here
    // could take bytes from (a pipe).
    if (!info.regular) return false;
    // Every read is of the very file the first read beside found: the
    // first pass's own frame then finds a change, which ends the run.
    if (!checked_) checked_ = info;
    if (!SameFileState(info, *checked_)) return false;
  } catch (const Failure&) {
    return false;
  }
  return later.beside.Start(
      std::move(file), PathOf(beside_name_),
      [&later](std::string_view item, ItemPlace place, std::int64_t number) {
        later.Item(item, place, number);
      },
      [&later](std::exception_ptr failure, std::int64_t ticked) { later.Fail(failure, ticked); });
}

void Run::CheckUnchanged() {
  const FileInfo now = files_.InfoOf(kCheckedChannel);
  if (!checked_) {
    checked_ = now;
    return;
  }
  if (!SameFileState(now, *checked_)) throw ChangedDuringTheRun(PathOf(files_.NameOf(kCheckedChannel)));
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

bool Run::ShowMessage(const std::string& message, bool report) {
  messages_.WriteLine(message);
  console_.Flush();
  if (&messages_ != &console_) return true;
  // On standard error as well: a message the console could not show, and
  // a report that went to a file or a pipe, where a script looks for it.
  if (!console_.failed() && (!report || console_.OnScreen())) return true;
  if (platform_.errors == nullptr) return !console_.failed();
  platform_.errors->WriteLine("kep-check: " + message);
  return true;
}

bool Run::CloseAllReporting() {
  try {
    files_.CloseAll();
    return true;
  } catch (const Failure& failure) {
    ShowMessage(failure.Report(), true);
    return false;
  }
}

int Run::StopWithMessage(const Failure* failure) {
  KeepFindingsUpToTheFailure();
  if (&messages_ == &console_) {
    ShowMessage(kDirlistMessage);
  } else {
    // For a program: which file, and what is wrong with it.
    const char* kWriteIt = "; write it with kep-check --write-dirlist (or chk-kep)";
    if (failure == nullptr) {
      ShowMessage("kep-check: " + PathOf(kDirlistName) + ": empty" + kWriteIt);
    } else if (failure->file() != PathOf(kDirlistName)) {
      ShowMessage("kep-check: " + failure->file() + ": not found");
    } else if (failure->action() == "deleting") {
      ShowMessage("kep-check: " + PathOf(kDirlistName) + ": gone before the end of the run; run the check again");
    } else {
      ShowMessage("kep-check: " + PathOf(kDirlistName) + ": not found" + kWriteIt);
    }
  }
  const bool closed = CloseAllReporting();
  console_.Flush();
  return closed ? kExitDirlistMessage : kExitFatal;
}

int Run::Fatal(const Failure& failure) {
  KeepFindingsUpToTheFailure();
  if (&messages_ == &console_) {
    ShowMessage(failure.Report(), true);
  } else if (failure.place() >= 0 && diagnostics_ && checked_) {
    // At a place of the checked file: where an editor goes to it.
    std::string place;
    try {
      place = diagnostics_->PlaceOf(platform_.files, failure.place(), *checked_);
    } catch (const Failure&) {
      place = "kep-check: " + failure.file() + ": ";
    }
    ShowMessage(place + "error: " + failure.what_there());
  } else {
    ShowMessage("kep-check: " + failure.Report());
  }
  // The listing keeps what was written before the failure.
  CloseAllReporting();
  // A key is awaited only under a report that is on the screen.
  if (&messages_ == &console_ && !console_.failed() && platform_.keyboard.Interactive()) {
    messages_.WriteLine("Hit any key to return to system");
    console_.Flush();
    platform_.keyboard.WaitForKey();
  }
  console_.Flush();
  return kExitFatal;
}

int Run::Complete() {
  int status = Execute();
  // A transcript that could not be shown is a failure of its own.
  if (status == kExitComplete && console_.failed()) status = kExitFatal;
  if (diagnostics_) {
    status = EndDiagnostics(status);
  } else if (form_known_) {
    WarnOfTheFileFacts();
  }
  // Warnings go to standard error once the run is over, so that the
  // transcript on the screen stays as it is.
  if (platform_.errors == nullptr) return status;
  for (const std::string& warning : warnings_) platform_.errors->WriteLine(warning);
  if (no_bitmaps_) {
    platform_.errors->WriteLine("kep-check: no .bmp files in " +
                                (options_.folder.empty() ? std::string("this folder") : options_.folder) +
                                "; every screen will be reported missing");
  }
  return status;
}

void Run::ShowFindings() {
  findings_shown_ = true;
  if (form_known_) {
    if (form_.byte_order_mark()) {
      diagnostics_->ForFile().Note(Finding{Check::kByteOrderMark, ItemPlace{0, 0}, 0, 0, 0});
    }
    if (form_.lone_lfs() > 0) {
      const ItemPlace at{form_.first_lone_lf(), form_.first_lone_lf()};
      diagnostics_->ForFile().Note(Finding{Check::kLineEnds, at, 0, 0, form_.lone_lfs()});
    }
  }
  // Read again, the checked file must be the one the passes read.
  if (checked_) diagnostics_->Show(platform_.files, *options_.diagnostics, *checked_);
}

int Run::EndDiagnostics(int status) {
  // The findings noted before a failure are shown all the same.
  if (!findings_shown_) {
    try {
      ShowFindings();
    } catch (const Failure& failure) {
      messages_.WriteLine("kep-check: " + failure.Report());
      return kExitFatal;
    }
  }
  // As linters do: 0 for a complete run without findings, 1 with, 2 for a
  // run that was not complete, the DIRLIST message's cases among them.
  if (status != kExitComplete) return kExitFatal;
  return diagnostics_->kept() > 0 ? kExitFindings : kExitComplete;
}

void Run::WarnOfTheFileFacts() {
  if (platform_.errors == nullptr) return;
  const std::string name = PathOf(checked_name_);
  if (form_.byte_order_mark()) {
    platform_.errors->WriteLine("kep-check: warning: " + name + ": starts with a byte order mark (EF BB BF); " +
                               ReasonOf(Check::kByteOrderMark, 0));
  }
  if (form_.lone_lfs() > 0) {
    std::string where;
    try {
      where = ", the first at line " +
              std::to_string(LinePlacesOf(platform_.files, checked_name_, {form_.first_lone_lf()})
                                 .front()
                                 .line);
    } catch (const Failure&) {
      // Said without it.
    }
    platform_.errors->WriteLine("kep-check: warning: " + name + ": " + std::to_string(form_.lone_lfs()) +
                               (form_.lone_lfs() == 1 ? " line ends" : " lines end") +
                               " in LF alone" + where +
                               "; the line after each is read as part of it");
  }
}

}  // namespace

int RunCheck(Platform& platform, const RunOptions& options) {
  Run run(platform, options);
  return run.Complete();
}

}  // namespace kep
