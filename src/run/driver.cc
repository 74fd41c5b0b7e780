#include "run/driver.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "checks/file_facts.h"
#include "run/file_findings.h"
#include "checks/listing.h"
#include "checks/passes.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/console.h"
#include "run/deferred_lines.h"
#include "run/diagnostics.h"
#include "run/read_beside.h"
#include "platform/failure.h"
#include "text/item_spans.h"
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

// The most threads the screen names are gathered on, and the name report
// splits its work over: by the time the report runs, the other passes'
// reads are mostly over, and more parts than this gain little for the room
// each takes.
constexpr unsigned kNameThreads = 4;

// A later pass whose work on the items is done ahead of its frame, in the
// first pass's read of the checked file, in a read of its own beside it,
// or (any pass) in the read of a span of the file: what it writes is kept
// with the number of the item it came at, and so is a failure, which ends
// its work there. Its own frame then shows both again, item by item, as a
// read of its own would have. On cache lines of its own: the work of
// another pass may go on at once on another thread.
template <typename ThePass>
struct alignas(64) LaterPass {
  template <typename... Args>
  explicit LaterPass(FileSystem& fs, Args&&... args) : lines(fs), pass(lines, std::forward<Args>(args)...) {}
  // Its lines kept in memory up to memory bytes.
  template <typename... Args>
  LaterPass(FileSystem& fs, std::size_t memory, Args&&... args)
      : lines(fs, memory), pass(lines, std::forward<Args>(args)...) {}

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

// The work of the four passes on the items of one span of the checked
// file, done on a thread of its own: what each pass writes, and a failure
// of its work, kept with the span's item numbers until the pass's frame
// comes to them.
struct SpanPasses {
  // The lines of a span's pass are kept in memory up to this many bytes,
  // the rest in a temporary file: the spans of a large file would keep
  // about the whole listing in memory, and touching that much memory for
  // the first time costs more than the file does (see doc/design.md).
  static constexpr std::size_t kMemory = std::size_t{64} << 10;
  // A span gathers at most about this many distinct screen names: each
  // span's names are a table of their own until they are taken in order.
  // The names of the rest of a span that has more are read again then.
  static constexpr std::size_t kMostNames = std::size_t{1} << 12;
  // With findings, each pass notes its own.
  SpanPasses(FileSystem& fs, const Directory& directory, LineSink& console, bool first, bool findings)
      : remarks(fs, kMemory), bitmaps(fs, kMemory, directory), quotes(fs, kMemory, console),
        menus(fs, kMemory, console) {
    if (!first) remarks.pass.BeforeIsElsewhere();
    bitmaps.pass.GatherAtMost(kMostNames);
    if (!findings) return;
    for (std::uint8_t pass = 0; pass < notes.size(); ++pass) {
      notes[pass] = std::make_unique<Diagnostics::PassFindings>(pass);
    }
    remarks.pass.NoteFindingsIn(remarks.notes = notes[0].get());
    bitmaps.pass.NoteFindingsIn(bitmaps.notes = notes[1].get());
    quotes.pass.NoteFindingsIn(quotes.notes = notes[2].get());
    menus.pass.NoteFindingsIn(menus.notes = notes[3].get());
  }
  void Item(std::string_view item, ItemPlace place, std::int64_t number) {
    if (first_text == 0 && !item.empty()) first_text = number;
    remarks.Item(item, place, number);
    bitmaps.Item(item, place, number);
    quotes.Item(item, place, number);
    menus.Item(item, place, number);
  }
  // The reader's views go with its next read: the remark pass keeps the
  // item before.
  void BeforeRead() { remarks.pass.KeepItemBefore(); }

  LaterPass<RemarkPass> remarks;
  LaterPass<BitmapPass> bitmaps;
  LaterPass<QuotePass> quotes;
  LaterPass<MenuPass> menus;
  std::array<std::unique_ptr<Diagnostics::PassFindings>, 4> notes;
  std::int64_t first_text = 0;  // the number of the first item with text
};
using Spans = ItemSpans<SpanPasses>;

class Run;

// The four passes of a run and what they share: the directory from
// DIRLIST, and the items of the first pass's read.
struct Passes {
  Passes(Run& run, std::int64_t dirlist_bytes);
  Directory directory;
  RemarkPass remarks;
  LaterPass<BitmapPass> bitmaps;
  LaterPass<QuotePass> quotes;
  LaterPass<MenuPass> menus;
  // Whether a later pass's work is done in the first pass's read, for it
  // has none of its own.
  bool bitmaps_here = true, quotes_here = true, menus_here = true;
  std::int64_t items = 0;
};

class Run {
 public:
  Run(Platform& platform, const RunOptions& options)
      : platform_(platform),
        options_(options),
        console_(platform.console),
        messages_(options.findings != nullptr && platform.errors != nullptr ? *platform.errors : console_),
        files_(platform.files, options.folder),
        listing_(files_) {
    if (options.findings != nullptr) {
      diagnostics_.emplace();
      diagnostics_->SetColumnUnit(options.column_unit);
    }
  }

  // The run, then what is said after it; gives the exit status.
  int Complete();

 private:
  friend struct Passes;
  // Before DIRLIST: the folder locked, the screen cleared, DIRLIST written
  // where asked.
  void Begin();
  // The first pass's items: its work, and the later passes' where they
  // have no read of their own.
  void ReadTheFirstPass(Passes& passes, const Console::Cursor& saved);
  // DIRLIST anew from the folder's bitmap files; false when there were none.
  bool WriteDirlist();
  // The directory from DIRLIST, open on its channel and of that many
  // bytes: every item followed by one blank.
  void LoadDirectory(Directory& directory, std::int64_t bytes);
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
    if (!options_.quiet) console_.ShowMarks(saved, spinner_.turn(), count);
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
  // The ticks of the first last items, and the lines kept with them.
  void ReplayLines(DeferredLines& lines, std::int64_t last, const Console::Cursor& saved);
  // A replayed pass's temporary file closed, or left behind with a warning.
  void CloseTemporary(DeferredLines& lines);
  // The checked file read in spans at once, each span's four passes' work
  // done on a thread of its own, where there are cores for it and the file
  // is large enough to be read so; else null.
  std::unique_ptr<Spans> StartSpans(Passes& passes, std::int64_t dirlist_bytes);
  // The checked file opened once more for a span's read: the very file
  // the run found, or a failure.
  std::unique_ptr<ReadFile> OpenSpanFile();
  // The screen names of the spans, in order, into the bitmap pass's frame.
  void TakeTheNames(const std::vector<Spans::Span*>& given, BitmapPass& into);
  // The four pass frames over the spans' items, span after span.
  void RunInSpans(Spans& spans, Passes& passes);
  // The items of one span (the nth of those given) in a pass's frame: as
  // Replay, and the failure of the span's read after its last item.
  template <typename ThePass>
  void ReplaySpan(const std::vector<Spans::Span*>& given, std::size_t nth,
                  LaterPass<ThePass> SpanPasses::*pass, const Console::Cursor& saved);
  // A failed read of the checked file beside, told as the first pass's own
  // read tells it, thrown.
  [[noreturn]] void ThrowReadFailure(const SpanRead& read);
  // A later pass's work on the items in a read of its own, the nth beside
  // the first pass's read, where there is a core for it and the file can be
  // read so; false where its work is to be done in the first pass's read.
  // Started before the first pass opens the file, which must then find it
  // as the first read beside did.
  template <typename ThePass>
  bool StartReadBeside(LaterPass<ThePass>& later, unsigned nth);
  // The checked file opened once more, for a read on a thread of its own,
  // where it can be read so: a regular file of at least from bytes (its
  // facts into info); else null.
  std::unique_ptr<ReadFile> OpenCheckedBeside(std::int64_t from, FileInfo& info);
  // The same for a read of the run's items, where it is also the very file
  // the first such opening found (which fixes what the run's frames must
  // find); else null, a failure to open it included.
  std::unique_ptr<ReadFile> OpenItemsBeside(std::int64_t from, FileInfo& info);
  // A linter run's findings are placed span by span on threads: where the
  // lines are at each span is counted meanwhile, on a thread of its own.
  void CountLinesBeside();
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
  // After a plain run: warnings for a file that reads wrong, and of files
  // of the names the run uses in other letter case.
  void WarnOfTheFile();
  // The facts of the checked file's bytes, to its end: a reading stopped
  // at a Ctrl-Z, or at a failure, saw only part of them. Once.
  void FinishFacts();
  // The files of the folder whose names differ from those of the files the
  // run uses only in letter case.
  struct OtherName {
    std::string name, used;
    FileRole role;
  };
  std::vector<OtherName> OtherNames();
  std::optional<std::vector<OtherName>> other_names_;  // as they were before DIRLIST went
  // The path of a file of the checked folder, as the user opens it from
  // where the command was given (DIR/NAME with -C DIR).
  std::string PathOf(const std::string& name) const { return files_.PathOf(name); }
  // Closes everything; a failure here is shown as a report of its own.
  bool CloseAllReporting();
  // A linter's run stopped: message on standard error, and the failure
  // for the findings, with the file it names (empty where none).
  void Stop(const std::string& file, const std::string& message);
  // Whether a report's file is a file of the checked folder (not the
  // folder itself, nor a file elsewhere).
  bool InTheFolder(const std::string& file) const;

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
  FileFacts facts_;                  // of the checked file's bytes
  // Where the file is read in spans, its bytes are seen on a thread of
  // their own; they are the run's once the first pass has opened the file.
  FileFacts facts_seen_beside_;
  std::jthread facts_beside_;
  ItemsRead items_read_;             // by the first pass
  std::string checked_name_;         // as it was found
  std::vector<BitmapPass::FoundWithin> found_within_;
  bool facts_finished_ = false;
  std::string listing_name_, dirlist_name_;  // as they were found or made
  std::string beside_name_;          // as the reads beside found it
  // The checked file as the last opening beside found it: one too small
  // (or of another kind) for a read beside is not opened again for each.
  std::optional<FileInfo> seen_beside_;
  bool no_bitmaps_ = false;
  std::vector<std::string> warnings_;  // for standard error after the run
  bool findings_shown_ = false;
  bool stop_recorded_ = false;
  // Where the run is: the pass whose frame runs (from 0; -1 before the
  // first), the items ticked in it, and whether its items are done.
  int frame_pass_ = -1;
  std::int64_t frame_items_ = 0;
  bool frame_items_done_ = false;
  std::int64_t unshown_ticks_ = 0;  // counted, not yet drawn
  RemarkPass* reading_remarks_ = nullptr;  // while the first pass reads
  Console::Cursor tick_place_;       // where they are drawn
};

Passes::Passes(Run& run, std::int64_t dirlist_bytes)
    : remarks(run.listing_),
      bitmaps(run.platform_.files, directory, EntriesAbout(dirlist_bytes),
              dirlist_bytes >= run.platform_.threads.name_threads_from ? std::min(run.platform_.cores, kNameThreads) : 1),
      quotes(run.platform_.files, run.console_),
      menus(run.platform_.files, run.console_) {
  if (!run.diagnostics_) return;
  remarks.NoteFindingsIn(&run.diagnostics_->ForPass(0));
  bitmaps.pass.NoteFindingsIn(bitmaps.notes = &run.diagnostics_->ForPass(1));
  quotes.pass.NoteFindingsIn(quotes.notes = &run.diagnostics_->ForPass(2));
  menus.pass.NoteFindingsIn(menus.notes = &run.diagnostics_->ForPass(3));
}

int Run::Execute() {
  try {
    Begin();
    // DIRLIST stays open until the first pass closes every file. A run
    // without one reads nothing else.
    files_.OpenForReading(kDirlistName, kDirlistChannel);
    dirlist_name_ = files_.NameOf(kDirlistChannel);
    const std::int64_t dirlist_bytes = files_.InfoOf(kDirlistChannel).size;
    // The folder is listed once a run; for a folder of many bitmaps, where
    // there is a core for it, from here on beside the passes, so that a
    // folder of thousands keeps nobody waiting at the end.
    if (platform_.cores > 1 && dirlist_bytes >= platform_.threads.list_beside_from) files_.ListFolderBeside();
    Passes passes(*this, dirlist_bytes);
    // The checked file is read once by the first pass, which gives each
    // item to the later passes' work too; or where there are cores for it,
    // once more for each later pass, on a thread of its own, beside the
    // first pass's read. These start before DIRLIST is read, whose text
    // only the report after the last item needs. The later passes' frames
    // show what their work did, item by item, in the order four reads
    // would show it.
    const std::unique_ptr<Spans> spans = StartSpans(passes, dirlist_bytes);
    if (!spans) {
      passes.bitmaps_here = !StartReadBeside(passes.bitmaps, 1);
      passes.quotes_here = !StartReadBeside(passes.quotes, 2);
      passes.menus_here = !StartReadBeside(passes.menus, 3);
    }
    CountLinesBeside();
    LoadDirectory(passes.directory, dirlist_bytes);
    if (passes.directory.empty()) return StopWithMessage(nullptr);
    if (spans) {
      RunInSpans(*spans, passes);
    } else {
      RunPass(passes.remarks, [&](const Console::Cursor& saved) { ReadTheFirstPass(passes, saved); });
      RunPass(passes.bitmaps.pass, [&](const Console::Cursor& saved) { Replay(passes.bitmaps, passes.items, saved); });
      RunPass(passes.quotes.pass, [&](const Console::Cursor& saved) { Replay(passes.quotes, passes.items, saved); });
      RunPass(passes.menus.pass, [&](const Console::Cursor& saved) { Replay(passes.menus, passes.items, saved); });
    }
    found_within_ = passes.bitmaps.pass.found_within();
    // Before DIRLIST goes (and with it any file of its name in other letter
    // case): where the findings cannot be shown, it stays.
    other_names_ = OtherNames();
    if (diagnostics_) ShowFindings();
    files_.DeleteFiles(kDirlistName);
    if (!options_.quiet) {
      for (const char* line : {"", "Searching stopped.", "", "End of Program."}) console_.ShowLine(line);
    }
    console_.Flush();
    return kExitComplete;
  } catch (const Failure& failure) {
    return failure.number() == kFileNotFound ? StopWithMessage(&failure) : Fatal(failure);
  } catch (const std::bad_alloc&) {
    return Fatal(Failure(kOutOfStringSpace));
  }
}

void Run::Begin() {
  // A second run in this folder is refused before it touches anything,
  // the screen included.
  files_.LockFolder();
  if (!options_.quiet) console_.Clear();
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
}

void Run::ReadTheFirstPass(Passes& passes, const Console::Cursor& saved) {
  tick_place_ = saved;
  reading_remarks_ = &passes.remarks;
  try {
    files_.ReadEach(
        kCheckedChannel, [&] { CountTick(); },
        [&](std::string_view item, ItemPlace place) {
          const std::int64_t number = ++passes.items;
          if (diagnostics_) diagnostics_->ForPass(0).SetItem(number);
          items_read_.any_text |= !item.empty();
          passes.remarks.Item(item, place);
          if (passes.bitmaps_here) passes.bitmaps.Item(item, place, number);
          if (passes.quotes_here) passes.quotes.Item(item, place, number);
          if (passes.menus_here) passes.menus.Item(item, place, number);
        });
  } catch (...) {
    reading_remarks_ = nullptr;
    ShowCountedTicks();
    throw;
  }
  reading_remarks_ = nullptr;
  ShowCountedTicks();
  const ItemReader& reader = files_.Reader(kCheckedChannel);
  items_read_.all = true;
  items_read_.unclosed_quote = reader.unclosed_quote();
  items_read_.unclosed_lines = reader.unclosed_lines();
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

void Run::LoadDirectory(Directory& directory, std::int64_t bytes) {
  // Mostly no larger than the file: its line ends become the blanks.
  directory.Reserve(static_cast<std::size_t>(bytes));
  files_.ReadEach(kDirlistChannel, [] {}, [&](std::string_view item, ItemPlace) { directory.Add(item); });
}

template <typename ThePass, typename Items>
void Run::RunPass(ThePass& pass, Items&& items) {
  ++frame_pass_;
  frame_items_ = 0;
  frame_items_done_ = false;
  const PassFrame& frame = pass.Frame();
  if (!options_.quiet) {
    for (const std::string& line : frame.console_before) console_.ShowLine(line);
    console_.Show("Searching : ");
  }
  if (frame.listing == ListingOpen::kNew) {
    RefuseListingOverAnInput();
    listing_.OpenNew(NowToTheSecond(platform_.clock));
    listing_name_ = files_.NameOf(kListingChannel);
  } else {
    listing_.OpenToAppend();
  }
  listing_.WriteFrame(frame.section_title);
  console_.Flush();
  files_.OpenForReading(kCheckedName, kCheckedChannel);
  CheckUnchanged();
  const bool first = frame.listing == ListingOpen::kNew;
  if (first) {
    files_.WatchBytes(kCheckedChannel, &facts_);
    checked_name_ = files_.NameOf(kCheckedChannel);
  }
  if (diagnostics_) {
    diagnostics_->SetFile(files_.NameOf(kCheckedChannel), PathOf(files_.NameOf(kCheckedChannel)));
  }
  const Console::Cursor saved = console_.Where();
  items(saved);
  frame_items_done_ = true;
  CheckUnchanged();
  pass.AfterLast();
  if (frame.close == CloseFiles::kCloseThenShow) files_.CloseAll();
  if (frame.console_after && !options_.quiet) console_.ShowLine(*frame.console_after);
  if (frame.close == CloseFiles::kShowThenClose) files_.CloseAll();
  console_.Flush();
}

template <typename ThePass>
void Run::Replay(LaterPass<ThePass>& later, std::int64_t items, const Console::Cursor& saved) {
  later.beside.Finish();
  ReplayLines(later.lines, later.failure ? std::min(items, later.failed_at) : items, saved);
  if (later.failure) std::rethrow_exception(later.failure);
  // What the pass writes after its last item goes straight to the listing.
  later.lines.PassOn(listing_);
  CloseTemporary(later.lines);
}

void Run::ReplayLines(DeferredLines& lines, std::int64_t last, const Console::Cursor& saved) {
  // The listing's lines and the console's ticks go to two files, so they
  // are given in runs of many items: the lines of a run, then its ticks at
  // once. Where giving out a line fails, the ticks up to its item come
  // first, as item by item would show them.
  constexpr std::int64_t kRun = std::int64_t{1} << 16;
  std::int64_t number = 0;
  while (number < last) {
    const std::int64_t upto = std::min(last, number + kRun);
    try {
      lines.ReleaseUpTo(upto, listing_);
    } catch (...) {
      Ticks(saved, lines.given_item() - number);
      throw;
    }
    Ticks(saved, upto - number);
    number = upto;
  }
}

void Run::CloseTemporary(DeferredLines& lines) {
  try {
    lines.CloseTemporary();
  } catch (const Failure& failure) {
    // A file of the system's temporary folder left behind: its name.
    warnings_.push_back("kep-check: warning: " + failure.Report());
  }
}

std::unique_ptr<Spans> Run::StartSpans(Passes& passes, std::int64_t dirlist_bytes) {
  // The most spans read at once: more gain little on a file the system
  // holds in memory, and each keeps a reader and lines of its own.
  constexpr unsigned kMostSpans = 16;
  // A folder of many bitmaps is checked for many screen names, which every
  // span would gather into a table of its own, and which are taken at once
  // only after the last span: those are read pass by pass, each beside.
  if (platform_.cores <= 1 || dirlist_bytes >= platform_.threads.spans_below_dirlist) return nullptr;
  FileInfo info;
  std::unique_ptr<ReadFile> file = OpenItemsBeside(platform_.threads.spans_from, info);
  if (!file) return nullptr;
  const auto count = static_cast<unsigned>(
      std::clamp<std::int64_t>(info.size / std::max<std::int64_t>(platform_.threads.least_span, 1), 2,
                               std::min(platform_.cores, kMostSpans)));
  std::vector<std::int64_t> starts;
  try {
    starts = SpanStarts(*file, info.size, count);
  } catch (const Failure&) {
    return nullptr;
  }
  if (starts.size() < 2) return nullptr;
  auto open = [this] { return OpenSpanFile(); };
  auto make = [this, &passes](std::size_t span) {
    return std::make_unique<SpanPasses>(platform_.files, passes.directory, console_, span == 0,
                                        diagnostics_.has_value());
  };
  auto spans = std::make_unique<Spans>(open, make, starts);
  spans->Start();
  // What the file's bytes are (line ends, encoding, NULs) is seen on a
  // thread of its own: the spans see only parts of them.
  facts_beside_ = std::jthread([this, file = std::move(file)] {
    try {
      ReadFrom bytes(*file, 0);
      facts_seen_beside_.SeeTheRest(bytes);
    } catch (const Failure&) {
      // Seen again after the run, which then says what failed.
    }
  });
  return spans;
}

std::unique_ptr<ReadFile> Run::OpenSpanFile() {
  // Every span reads the very file the run found, which its frames check.
  const std::string shown = PathOf(beside_name_);
  std::unique_ptr<ReadFile> opened;
  try {
    opened = platform_.files.OpenReadBeside(beside_name_);
  } catch (Failure& failure) {
    failure.SetContext("opening", shown);
    throw;
  }
  if (!opened || !SameFileState(opened->Info(), *checked_)) throw ChangedDuringTheRun(shown);
  return opened;
}

void Run::TakeTheNames(const std::vector<Spans::Span*>& given, BitmapPass& into) {
  struct NamesOnly {
    BitmapPass& into;
    void Item(std::string_view item, ItemPlace place, std::int64_t) { into.OfferNamesOf(item, place); }
    void BeforeRead() {}
  };
  for (Spans::Span* span : given) {
    BitmapPass& pass = span->work->bitmaps.pass;
    into.TakeNamesOf(pass);
    if (pass.names_stopped_at() < 0) continue;
    // The rest of the span's items, read again for their names.
    SpanRead rest;
    rest.from = pass.names_stopped_at();
    if (!span->read.ended()) rest.limit = span->read.next;
    const std::unique_ptr<ReadFile> file = OpenSpanFile();
    ReadFrom bytes = ReadInStep(*file, rest.from);
    NamesOnly names{into};
    const std::atomic<bool> stop{false};
    ReadSpan(bytes, rest, names, stop);
    if (rest.failure) ThrowReadFailure(rest);
  }
}

void Run::RunInSpans(Spans& spans, Passes& passes) {
  std::vector<Spans::Span*> given;
  RunPass(passes.remarks, [&](const Console::Cursor& saved) {
    // Whatever is shown is on the screen before the wait for a span, as
    // before a read.
    for (;;) {
      console_.FlushIfDue();
      Spans::Span* const span = spans.Next();
      if (span == nullptr) break;
      given.push_back(span);
      passes.items += span->read.items;
      // Text among the items the frame came to, a failure's included.
      const std::int64_t before = frame_items_;
      const auto note_text = [&] {
        const std::int64_t first = span->work->first_text;
        if (first != 0 && first <= frame_items_ - before) items_read_.any_text = true;
      };
      try {
        ReplaySpan(given, given.size() - 1, &SpanPasses::remarks, saved);
      } catch (...) {
        note_text();
        throw;
      }
      note_text();
    }
    items_read_.all = true;
    items_read_.unclosed_quote = given.back()->read.unclosed_quote;
    items_read_.unclosed_lines = given.back()->read.unclosed_lines;
  });
  RunPass(passes.bitmaps.pass, [&](const Console::Cursor& saved) {
    for (std::size_t nth = 0; nth < given.size(); ++nth) ReplaySpan(given, nth, &SpanPasses::bitmaps, saved);
    TakeTheNames(given, passes.bitmaps.pass);
    // The report's findings come after the last item.
    if (diagnostics_) diagnostics_->ForPass(1).SetItem(passes.items);
    passes.bitmaps.lines.PassOn(listing_);
  });
  RunPass(passes.quotes.pass, [&](const Console::Cursor& saved) {
    for (std::size_t nth = 0; nth < given.size(); ++nth) ReplaySpan(given, nth, &SpanPasses::quotes, saved);
    for (Spans::Span* span : given) passes.quotes.pass.CountTheListedOf(span->work->quotes.pass);
    passes.quotes.lines.PassOn(listing_);
  });
  RunPass(passes.menus.pass, [&](const Console::Cursor& saved) {
    for (std::size_t nth = 0; nth < given.size(); ++nth) ReplaySpan(given, nth, &SpanPasses::menus, saved);
    for (Spans::Span* span : given) passes.menus.pass.CountTheListedOf(span->work->menus.pass);
    passes.menus.lines.PassOn(listing_);
  });
}

template <typename ThePass>
void Run::ReplaySpan(const std::vector<Spans::Span*>& given, std::size_t nth,
                     LaterPass<ThePass> SpanPasses::*pass, const Console::Cursor& saved) {
  Spans::Span& span = *given[nth];
  LaterPass<ThePass>& later = (*span.work).*pass;
  // The quote pass's numbers go on from those of the spans before, and so
  // do the items' numbers.
  std::int64_t numbered = 0, items_before = 0;
  for (std::size_t before = 0; before < nth; ++before) {
    numbered += given[before]->work->quotes.pass.numbered();
    items_before += given[before]->read.items;
  }
  later.lines.NumberFrom(numbered);
  if (later.notes != nullptr) diagnostics_->ForPass(frame_pass_).Take(*later.notes, items_before);
  if constexpr (std::is_same_v<ThePass, RemarkPass>) {
    // A first item with "???" comes after the last item of the spans
    // before (a span read again may hold none), or after none.
    if (later.pass.first_wants_before()) {
      std::string_view before;
      for (std::size_t back = nth; back-- > 0;) {
        if (given[back]->read.items == 0) continue;
        before = given[back]->work->remarks.pass.item_before();
        break;
      }
      try {
        listing_.WriteLine(before);
      } catch (...) {
        Ticks(saved, 1);
        throw;
      }
    }
  }
  const std::int64_t items = span.read.items;
  ReplayLines(later.lines, later.failure ? std::min(items, later.failed_at) : items, saved);
  if (later.failure) std::rethrow_exception(later.failure);
  CloseTemporary(later.lines);
  if (!span.read.failure) return;
  Ticks(saved, span.read.failed_in_item ? 1 : 0);
  ThrowReadFailure(span.read);
}

void Run::ThrowReadFailure(const SpanRead& read) {
  try {
    std::rethrow_exception(read.failure);
  } catch (Failure& failure) {
    TellReadingFailure(platform_.files, beside_name_, PathOf(beside_name_), read.long_item, failure);
    throw;
  }
}

std::unique_ptr<ReadFile> Run::OpenCheckedBeside(std::int64_t from, FileInfo& info) {
  // The first pass refuses any other kind of file, which a read here could
  // take bytes from (a pipe).
  const auto unfit = [from](const FileInfo& seen) { return !seen.regular || seen.size < from; };
  if (seen_beside_ && unfit(*seen_beside_)) return nullptr;
  if (beside_name_.empty()) beside_name_ = files_.Resolve(kCheckedName);
  if (beside_name_.empty()) return nullptr;
  std::unique_ptr<ReadFile> file = platform_.files.OpenReadBeside(beside_name_);
  if (!file) return nullptr;
  info = file->Info();
  seen_beside_ = info;
  if (unfit(info)) return nullptr;
  return file;
}

std::unique_ptr<ReadFile> Run::OpenItemsBeside(std::int64_t from, FileInfo& info) {
  try {
    std::unique_ptr<ReadFile> file = OpenCheckedBeside(from, info);
    if (!file) return nullptr;
    // Every read is of the very file the first read beside found: the
    // first pass's own frame then finds a change, which ends the run.
    if (!checked_) checked_ = info;
    if (!SameFileState(info, *checked_)) return nullptr;
    return file;
  } catch (const Failure&) {
    return nullptr;
  }
}

template <typename ThePass>
bool Run::StartReadBeside(LaterPass<ThePass>& later, unsigned nth) {
  // The first pass's read has a core, and each read beside it another.
  if (platform_.cores <= nth) return false;
  // A small file is read faster than a thread starts.
  FileInfo info;
  std::unique_ptr<ReadFile> file = OpenItemsBeside(platform_.threads.read_beside_from, info);
  if (!file) return false;
  return later.beside.Start(
      std::move(file), PathOf(beside_name_),
      [&later](std::string_view item, ItemPlace place, std::int64_t number) {
        later.Item(item, place, number);
      },
      [&later](std::exception_ptr failure, std::int64_t ticked) { later.Fail(failure, ticked); });
}

void Run::CountLinesBeside() {
  if (!diagnostics_ || platform_.cores <= 1) return;
  try {
    FileInfo info;
    std::unique_ptr<ReadFile> file = OpenCheckedBeside(platform_.threads.place_beside_from, info);
    if (file) diagnostics_->CountLinesBeside(std::move(file), info.size);
  } catch (const Failure&) {
    // Counted when the findings are shown, which then says what failed.
  }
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
    if (&messages_ == &console_) {
      ShowMessage(failure.Report(), true);
    } else {
      Stop(InTheFolder(failure.file()) ? failure.file() : std::string(), failure.Report());
    }
    return false;
  }
}

void Run::Stop(const std::string& file, const std::string& message) {
  ShowMessage("kep-check: " + message);
  // The failure that stopped the folder, once.
  if (options_.findings != nullptr && !stop_recorded_) options_.findings->Stopped(StopRecord{file, std::nullopt, message});
  stop_recorded_ = true;
}

bool Run::InTheFolder(const std::string& file) const {
  if (file.empty()) return false;
  const std::string path = PathOf("");
  return file.starts_with(path) && file.find('/', path.size()) == std::string::npos && file != "this folder";
}

int Run::StopWithMessage(const Failure* failure) {
  KeepFindingsUpToTheFailure();
  if (&messages_ == &console_) {
    ShowMessage(kDirlistMessage);
  } else {
    // For a program: which file, and what is wrong with it.
    const char* kWriteIt = "; write it with kep-check --write-dirlist (or chk-kep)";
    const std::string dirlist = PathOf(kDirlistName);
    if (failure == nullptr) {
      Stop(dirlist, dirlist + ": empty" + kWriteIt);
    } else if (failure->file() != dirlist) {
      Stop(failure->file(), failure->file() + ": not found");
    } else if (failure->action() == "deleting") {
      Stop(dirlist, dirlist + ": gone before the end of the run; run the check again");
    } else {
      Stop(dirlist, dirlist + ": not found" + kWriteIt);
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
  } else if (failure.place() >= 0 && diagnostics_ && checked_ && !diagnostics_->shown_file().empty() &&
             failure.file() == diagnostics_->shown_file()) {
    // At a place of the checked file (not of DIRLIST, whose reading fails
    // at places too): where an editor goes to it.
    std::optional<LinePlace> place;
    try {
      place = diagnostics_->LinePlaceOf(platform_.files, failure.place(), *checked_);
    } catch (const Failure&) {
      // Said without it.
    }
    const std::string& file = diagnostics_->shown_file();
    if (place) {
      ShowMessage(file + ":" + std::to_string(place->line) + ":" + std::to_string(place->column) +
                  ": error: " + failure.what_there());
    } else {
      ShowMessage("kep-check: " + file + ": error: " + failure.what_there());
    }
    if (!stop_recorded_) options_.findings->Stopped(StopRecord{file, place, failure.what_there()});
    stop_recorded_ = true;
  } else {
    Stop(InTheFolder(failure.file()) ? failure.file() : std::string(), failure.Report());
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
  } else if (platform_.errors != nullptr) {
    WarnOfTheFile();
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

void Run::FinishFacts() {
  if (facts_finished_ || checked_name_.empty() || !checked_) return;
  facts_finished_ = true;
  if (facts_beside_.joinable()) {
    facts_beside_.join();
    facts_ = facts_seen_beside_;
  }
  if (facts_.seen() >= checked_->size) return;
  try {
    const std::unique_ptr<ReadFile> file = platform_.files.OpenRead(checked_name_);
    if (SameFileState(file->Info(), *checked_)) facts_.SeeTheRest(*file);
  } catch (const Failure&) {
    // What was seen is said.
  }
}

std::vector<Run::OtherName> Run::OtherNames() {
  if (other_names_) return *other_names_;
  std::vector<OtherName> others;
  const std::pair<const std::string*, FileRole> used[] = {
      {&checked_name_, kRoleChecked}, {&listing_name_, kRoleListing}, {&dirlist_name_, kRoleDirlist}};
  for (const auto& [name, role] : used) {
    if (name->empty()) continue;
    try {
      for (std::string& other : files_.OtherCases(*name)) others.push_back(OtherName{std::move(other), *name, role});
    } catch (const Failure&) {
      // A folder that cannot be listed again has said so already.
    }
  }
  return others;
}

void Run::ShowFindings() {
  findings_shown_ = true;
  FinishFacts();
  for (const FileFinding& found : FindingsOfTheFile(facts_, items_read_)) {
    const std::uint32_t size = InfoOf(found.check).item_text ? static_cast<std::uint32_t>(kMaxItemLength)
                                                             : static_cast<std::uint32_t>(found.size);
    diagnostics_->ForFile().Note(
        Finding{found.check, ItemPlace{found.offset, found.offset}, 0, size, found.count, found.detail});
  }
  for (const OtherName& other : OtherNames()) {
    diagnostics_->NoteOtherFile(PathOf(other.name), other.name, other.role, other.used);
  }
  // Read again, the checked file must be the one the passes read.
  if (checked_) {
    diagnostics_->AllowThreads(checked_->size >= platform_.threads.place_beside_from ? platform_.cores : 1);
    diagnostics_->Show(platform_.files, *options_.findings, *checked_);
  }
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

void Run::WarnOfTheFile() {
  FinishFacts();
  const std::string name = PathOf(checked_name_);
  const auto say = [&](const std::string& what) { platform_.errors->WriteLine("kep-check: warning: " + what); };
  const std::vector<FileFinding> found = FindingsOfTheFile(facts_, items_read_);
  // The lines of their places, where they can be told.
  std::vector<std::int64_t> offsets;
  for (const FileFinding& finding : found) offsets.push_back(finding.offset);
  std::sort(offsets.begin(), offsets.end());
  std::vector<LinePlace> places;
  try {
    places = LinePlacesOf(platform_.files, checked_name_, offsets);
  } catch (const Failure&) {
    // Said without them.
  }
  for (const FileFinding& finding : found) {
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), finding.offset) - offsets.begin();
    const std::int64_t line = places.empty() ? 0 : places[static_cast<std::size_t>(at)].line;
    say(name + ": " + WarningOf(finding.check, finding.count, finding.detail, line));
  }
  // A few of the screen names found only inside longer entries; the rest
  // are counted.
  constexpr std::size_t kMostNamed = 5;
  for (std::size_t i = 0; i < found_within_.size() && i < kMostNamed; ++i) {
    say(name + ": " + WarningOf(Check::kBitmapName, 0, found_within_[i].entry, 0, found_within_[i].name));
  }
  if (found_within_.size() > kMostNamed) {
    say(name + ": " + std::to_string(found_within_.size() - kMostNamed) +
        " more screen names are found only as part of longer names in DIRLIST; kep-check --diagnostics "
        "names them all");
  }
  for (const OtherName& other : OtherNames()) {
    say(PathOf(other.name) + ": " + WarningOf(Check::kFileNames, other.role, other.used, 0));
  }
}

}  // namespace

int RunCheck(Platform& platform, const RunOptions& options) {
  Run run(platform, options);
  return run.Complete();
}

}  // namespace kep
