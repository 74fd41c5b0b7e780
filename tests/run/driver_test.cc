#include "run/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "platform/failure.h"
#include "run/console.h"
#include "run/formats.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"
#include "support/string_source.h"
#include "text/item_reader.h"
#include "text/text_files.h"

namespace kep {
namespace {

const std::string kBanner(50, '-');

// Lines shown on standard error.
class RecordedLines : public LineSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// The later passes read beside the first, the findings are placed beside
// their output, and a plain run reads the file in spans of any size (as
// many as it has cores), whatever the files' sizes, so that the small
// files here cover those threads.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr ThreadSizes kAnySize{0, 0, 0, 0, 1, kNever, 0};
// The same, the file never read in spans: each later pass reads it beside
// the first pass's own read.
constexpr ThreadSizes kNoSpans{0, 0, 0, kNever, 1, kNever, 0};

class DriverTest : public ::testing::Test {
 protected:
  // A plain run; its warnings into errors, where given.
  int Run(LineSink* errors = nullptr, const ThreadSizes& sizes = kAnySize) {
    PlainConsole console(out_, clock_);
    Platform platform{fs_, console, clock_, keyboard_, errors, cores_, sizes};
    return RunCheck(platform);
  }

  // A run with --diagnostics: its status, its lines and its messages.
  struct Diagnosed {
    int status;
    std::vector<std::string> lines, errors;
  };
  Diagnosed RunDiagnostics() {
    SilentConsole console;
    RecordedLines errors, diagnostics;
    Platform platform{fs_, console, clock_, keyboard_, &errors, cores_, kAnySize};
    const std::unique_ptr<FormatOutput> gcc = MakeFormat(Format::kGcc, diagnostics, {});
    const int status = RunCheck(platform, {.findings = gcc.get()});
    return Diagnosed{status, diagnostics.lines, errors.lines};
  }

  // After a complete run, the disk filled where its listing has text; the
  // folder as before the run.
  void FillTheDiskAt(std::string_view text) {
    EXPECT_EQ(Run(), kExitComplete);
    fs_.disk_limit = fs_.Get("KEP-ENU.LST").find(text);
    fs_.Put("DIRLIST", "x");
    fs_.files.erase("KEP-ENU.LST");
  }

  MemoryFileSystem fs_;
  StringStream out_;
  FakeClock clock_;
  FakeKeyboard keyboard_;
  unsigned cores_ = 1;  // with more, the later passes read beside the first
};

// The marks of a run, in the order they were shown.
std::string Marks(const std::string& out) {
  std::string marks;
  for (std::size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos; at += 2) {
    if (at >= 1 && std::string_view("|\\-/").find(out[at - 1]) != std::string_view::npos &&
        (at == 1 || out[at - 2] == '\n' || out[at - 2] == ' ')) {
      marks += out[at - 1];
    }
  }
  return marks;
}

// Five items a pass, so that a spinner started afresh in every pass would
// show other marks in the passes after the first.
TEST_F(DriverTest, TheSpinnerIsCarriedFromPassToPass) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a,b\r\nc,d\r\ne\r\n");
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_EQ(Marks(out_.bytes), std::string("\\-/|\\") + "-/|\\-" + "/|\\-/" + "|\\-/|");
}

// The marks come before each item's work: a failure in the first pass's
// work on an item, between two reads, comes after the item's own mark. The
// disk fills when the listing's gathered lines are first written out, in
// the remark pass's work on the item whose lines bring them to the
// buffer's size.
TEST_F(DriverTest, AFailureInTheFirstPassComesAfterTheMarkOfItsItem) {
  fs_.Put("DIRLIST", "x");
  std::string items;
  for (std::size_t i = 0; i < TextFiles::kWriteBuffer / 6; ++i) items += "???,";
  fs_.Put("kep-enu.txt", items);
  EXPECT_EQ(Run(), kExitComplete);
  // Each item lists the one before it and itself: 10 bytes, the first 7.
  const std::size_t before = fs_.Get("KEP-ENU.LST").find("\r\n???\r\n");
  const std::size_t item = (TextFiles::kWriteBuffer - (before + 7) + 9) / 10 + 1;
  fs_.Put("DIRLIST", "x");
  fs_.files.erase("KEP-ENU.LST");
  fs_.disk_limit = 100;
  out_.bytes.clear();
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_EQ(Marks(out_.bytes).size(), item);
  EXPECT_TRUE(out_.bytes.ends_with("\r\nDisk full (error 61) writing KEP-ENU.LST\r\n")) << out_.bytes;
}

// A close that fails shows which of the pass's last console line and its
// closing of the files comes first: the remark pass closes before its line,
// the quote pass after it.
TEST_F(DriverTest, TheRemarkPassClosesBeforeItsLastLine) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.disk_limit = 10;  // the header does not fit
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_EQ(out_.bytes,
            "Listing the ??? remarks : kep-enu.Lst\r\n"
            "Searching : \\\r\n"
            "Disk full (error 61) writing KEP-ENU.LST\r\n");
}

TEST_F(DriverTest, TheQuotePassClosesAfterItsLastLine) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a\r\n");
  EXPECT_EQ(Run(), kExitComplete);
  // Room for everything before the quote section's summary.
  const std::string listing = fs_.Get("KEP-ENU.LST");
  fs_.disk_limit = listing.find("No Errors Found !");
  fs_.Put("DIRLIST", "x");
  fs_.files.erase("KEP-ENU.LST");
  out_.bytes.clear();
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_TRUE(out_.bytes.ends_with("Searching : /\r\n"
                                   "No Errors Found !\r\n"
                                   "Searching sucessfull and stopped.\r\n"
                                   "Disk full (error 61) writing KEP-ENU.LST\r\n"))
      << out_.bytes;
}

TEST_F(DriverTest, DirlistGoneAtTheDeleteStep) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "");
  fs_.vanish_on_remove = true;
  EXPECT_EQ(Run(), kExitDirlistMessage);
  EXPECT_TRUE(out_.bytes.ends_with("Searching : No Errors Found !\r\n"
                                    "DIRLIST is EMPTY. Please RUN CHK-KEP.BAT\r\n"))
      << out_.bytes;
  // The listing is complete all the same.
  EXPECT_TRUE(fs_.Get("KEP-ENU.LST").ends_with("\r\n ------ End of List ------\r\n"));
}

TEST_F(DriverTest, DiskFullIsAFatalReport) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a ???\r\n");
  fs_.disk_limit = 100;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_NE(out_.bytes.find("Disk full (error 61) writing KEP-ENU.LST\r\n"), std::string::npos)
      << out_.bytes;
  EXPECT_EQ(out_.bytes.find("Hit any key"), std::string::npos);
  EXPECT_EQ(keyboard_.waits, 0);
  EXPECT_TRUE(fs_.Has("DIRLIST"));
  // The lines that fitted are kept, and no part of a line.
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"),
            "KEP-ENU.LST Check file.      Date: 12-22-2026 Time: 10:44:14\r\n");
}

// A plain run whose transcript goes to a file or a pipe: its fatal report
// is on standard error too, once, where a script looks for it; on a screen
// it is not.
TEST_F(DriverTest, AFatalReportOfARunToAFileIsOnStandardErrorToo) {
  for (const bool on_screen : {false, true}) {
    SCOPED_TRACE(on_screen ? "a terminal" : "a file");
    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a ???\r\n");
    fs_.disk_limit = 100;
    std::unique_ptr<Console> console;
    if (on_screen) {
      console = std::make_unique<TerminalConsole>(out_, clock_);
    } else {
      console = std::make_unique<PlainConsole>(out_, clock_);
    }
    RecordedLines errors;
    Platform platform{fs_, *console, clock_, keyboard_, &errors};
    EXPECT_EQ(RunCheck(platform), kExitFatal);
    EXPECT_TRUE(out_.bytes.ends_with("Disk full (error 61) writing KEP-ENU.LST\r\n")) << out_.bytes;
    EXPECT_EQ(errors.lines, on_screen ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "kep-check: Disk full (error 61) writing KEP-ENU.LST"});
  }
}

// A run in a folder given with -C DIR names it in every message, and its
// files as DIR/NAME, as the user opens them from where the command was
// given.
TEST_F(DriverTest, MessagesNameTheFolderGiven) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> set_up;
    bool write_dirlist;
    std::vector<std::string> transcript_end, errors;
  };
  const Case cases[] = {
      {"held elsewhere", [](MemoryFileSystem& fs) { fs.locked_elsewhere = true; }, false,
       {"Permission denied (error 70) locking sub: another kep-check is running in it"},
       {"kep-check: Permission denied (error 70) locking sub: another kep-check is running in it"}},
      {"a full disk", [](MemoryFileSystem& fs) { fs.disk_limit = 100; }, false,
       {"Disk full (error 61) writing sub/KEP-ENU.LST"},
       {"kep-check: Disk full (error 61) writing sub/KEP-ENU.LST"}},
      {"a full disk for DIRLIST",
       [](MemoryFileSystem& fs) {
         fs.Put("S_MAIN.BMP", "");
         fs.disk_limit = 4;
       },
       true, {"Disk full (error 61) writing sub/DIRLIST (as DIRLIST.kep-check-new)"},
       {"kep-check: Disk full (error 61) writing sub/DIRLIST (as DIRLIST.kep-check-new)"}},
      {"no bitmaps", [](MemoryFileSystem&) {}, true, {"End of Program."},
       {"kep-check: no .bmp files in sub; every screen will be reported missing"}},
      {"no checked file", [](MemoryFileSystem& fs) { fs.files.erase("kep-enu.txt"); }, false,
       {"Searching : DIRLIST is EMPTY. Please RUN CHK-KEP.BAT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a ???\r\n");
    c.set_up(fs_);
    PlainConsole console(out_, clock_);
    RecordedLines errors;
    Platform platform{fs_, console, clock_, keyboard_, &errors};
    RunCheck(platform, {.write_dirlist = c.write_dirlist, .folder = "sub"});
    std::string end;
    for (const std::string& line : c.transcript_end) end += line + "\r\n";
    EXPECT_TRUE(out_.bytes.ends_with(end)) << out_.bytes;
    EXPECT_EQ(errors.lines, c.errors);
  }
  // With --diagnostics, the findings and the messages alike.
  fs_ = MemoryFileSystem();
  fs_.Put("kep-enu.txt", "a ???\r\n");
  SilentConsole silent;
  RecordedLines errors, lines;
  Platform platform{fs_, silent, clock_, keyboard_, &errors};
  const std::unique_ptr<FormatOutput> gcc = MakeFormat(Format::kGcc, lines, {});
  EXPECT_EQ(RunCheck(platform, {.findings = gcc.get(), .folder = "sub"}), kExitFatal);
  EXPECT_EQ(errors.lines, std::vector<std::string>{"kep-check: sub/DIRLIST: not found; write it with "
                                                   "kep-check --write-dirlist (or chk-kep)"});
}

TEST_F(DriverTest, ASecondRunInTheFolderTouchesNothing) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.locked_elsewhere = true;
  int clears = 0;
  PlainConsole console(out_, clock_, [&] { ++clears; });
  Platform platform{fs_, console, clock_, keyboard_};
  EXPECT_EQ(RunCheck(platform), kExitFatal);
  EXPECT_EQ(out_.bytes,
            "Permission denied (error 70) locking this folder: another kep-check is "
            "running in this folder\r\n");
  EXPECT_EQ(clears, 0);
  EXPECT_EQ(fs_.ListNames(), (std::vector<std::string>{"DIRLIST", "kep-enu.txt"}));
}

TEST_F(DriverTest, TheRunHoldsTheFolderLock) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a\r\n");
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_TRUE(fs_.locked);
}

// A listing that is a link to an input would overwrite it.
TEST_F(DriverTest, AListingThatIsAnInputIsRefused) {
  for (const char* input : {"kep-enu.txt", "DIRLIST"}) {
    SCOPED_TRACE(input);
    fs_.files.clear();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a ???\r\n");
    fs_.files["KEP-ENU.LST"] = fs_.files[input];
    EXPECT_EQ(Run(), kExitFatal);
    EXPECT_EQ(out_.bytes, std::string("Listing the ??? remarks : kep-enu.Lst\r\n"
                                      "Searching : File already open (error 55) opening "
                                      "KEP-ENU.LST: KEP-ENU.LST is the same file as ") +
                              input + "\r\n");
    EXPECT_EQ(fs_.Get("kep-enu.txt"), "a ???\r\n");
    EXPECT_EQ(fs_.Get("DIRLIST"), "x\r\n");
  }
}

// What is shown is on the screen before a read that may wait, and before
// every pass opens the file.
// On a terminal what is shown is on the screen before a read that may wait,
// and before every pass opens the file. To a file or a pipe every write is
// of whole lines, which other runs' lines there cannot break: the part of a
// line waits for its end.
TEST_F(DriverTest, TheTitleIsShownBeforeTheFileIsRead) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x");
    fs_.Put("kep-enu.txt", "a\r\n");
    std::vector<std::string> read, opened;
    fs_.on_read = [&](const std::string& name) {
      if (name == "kep-enu.txt") read.push_back(out_.bytes);
    };
    fs_.on_open = [&](const std::string& name) {
      if (name == "kep-enu.txt") opened.push_back(out_.bytes);
    };
    std::unique_ptr<Console> console;
    if (terminal) {
      console = std::make_unique<TerminalConsole>(out_, clock_);
    } else {
      console = std::make_unique<PlainConsole>(out_, clock_);
    }
    Platform platform{fs_, *console, clock_, keyboard_, nullptr, cores_, kAnySize};
    EXPECT_EQ(RunCheck(platform), kExitComplete);
    ASSERT_FALSE(read.empty());
    ASSERT_EQ(opened.size(), 4u);
    const std::string pending = terminal ? "Searching : " : "";
    EXPECT_TRUE(read[0].ends_with("Listing the ??? remarks : kep-enu.Lst\r\n" + pending)) << read[0];
    EXPECT_TRUE(opened[1].ends_with("Listing the BMP files to : kep-enu.Lst\r\n" + pending))
        << opened[1];
    EXPECT_TRUE(opened[3].ends_with("Checking for the Menu's.\r\n" + pending)) << opened[3];
  }
}

TEST_F(DriverTest, AFatalReportWaitsForAKeyOnAConsole) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a,\"" + std::string(40000, 'x'));
  keyboard_.interactive = true;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_EQ(out_.bytes,
            "Listing the ??? remarks : kep-enu.Lst\r\n"
            "Searching : \\\r\n-\r\n"
            "Illegal function call (error 5) reading kep-enu.txt: the item that "
            "starts at line 1 (byte 3) is longer than 32767 bytes\r\n"
            "Hit any key to return to system\r\n");
  EXPECT_EQ(keyboard_.waits, 1);
  // What was written before the failure is kept.
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"),
            "KEP-ENU.LST Check file.      Date: 12-22-2026 Time: 10:44:14\r\n" + kBanner +
                "\r\nListing the ??? remarks.\r\n" + kBanner + "\r\n");
  EXPECT_TRUE(fs_.Has("DIRLIST"));
}

// With diagnostics, messages go to standard error and the findings noted
// before a failure are still given, with their places.

TEST_F(DriverTest, DiagnosticsKeepTheFindingsBeforeAFailure) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a ???\r\n  b, say \"hi\r\n");
  // Room for the remark and bitmap sections, not for the quote section's.
  FillTheDiskAt("Line ");
  const Diagnosed run = RunDiagnostics();
  EXPECT_EQ(run.status, kExitFatal);
  EXPECT_EQ(run.errors,
            std::vector<std::string>{"kep-check: Disk full (error 61) writing KEP-ENU.LST"});
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                                   "kep-enu.txt:1:1: warning: remark: a ???",
                                   "kep-enu.txt:2:6: warning: quotes: say \"hi (1 double quote)",
                               }));
}

// More findings than a run of them is kept in, two of one pass at each
// place (and one before them, so that a run ends between two of one
// place): they come out in the order noted, whichever runs they fell in,
// read at once or in spans.
TEST_F(DriverTest, ManyFindingsAtOnePlaceKeepTheOrderTheyWereNotedIn) {
  constexpr int kItems = 20000;
  std::string items = "#x\r\n";
  std::vector<std::string> expected{"kep-enu.txt:1:1: warning: menu prefix: x (no m_ prefix)"};
  const auto at = [](int line) { return "kep-enu.txt:" + std::to_string(line) + ":1: warning: "; };
  for (int i = 1; i <= kItems; ++i) {
    const std::string n = std::to_string(i);
    items += "@;b" + n + ";c" + n + ";\r\n";
    for (const char* check : {"screen prefix: ", "missing bitmap: "}) {
      const char* reason = check[0] == 's' ? " (no s_ prefix)" : " (not in DIRLIST)";
      expected.push_back(at(i + 1) + check + "b" + n + reason);
      expected.push_back(at(i + 1) + check + "c" + n + reason);
    }
  }
  for (const unsigned cores : {1u, 4u}) {
    SCOPED_TRACE(cores);
    fs_ = MemoryFileSystem();
    fs_.reads_beside = cores > 1;
    cores_ = cores;
    fs_.Put("DIRLIST", "S_MAIN.BMP\r\n");
    fs_.Put("kep-enu.txt", items);
    const Diagnosed run = RunDiagnostics();
    EXPECT_EQ(run.status, kExitFindings);
    ASSERT_EQ(run.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(run.lines[i], expected[i]) << i;
  }
}

// The file is read once for all four passes, but a failure in one pass
// shows only what a pass-by-pass run would have found by then: none of the
// later passes' findings.
TEST_F(DriverTest, DiagnosticsAfterAFailureShowNoFindingOfTheLaterPasses) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a ???\r\n  b, say \"hi\r\n$a;b\r\n");
  // Room for the remark section and a part of the bitmap section's frame.
  FillTheDiskAt("Listing the BMP files used.");
  const Diagnosed run = RunDiagnostics();
  EXPECT_EQ(run.status, kExitFatal);
  EXPECT_EQ(run.lines, std::vector<std::string>{"kep-enu.txt:1:1: warning: remark: a ???"});
}

// Bytes of the file never reach the terminal raw: every control byte in
// TEXT is escaped, so that one finding is one line of printable bytes.
TEST_F(DriverTest, DiagnosticsEscapeControlBytes) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "\x1b]2;title\x07 ???\x7f\\\t\x01\xe4\r\n\"a\r\nb???\"");
  const Diagnosed run = RunDiagnostics();
  EXPECT_EQ(run.status, kExitFindings);
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{
                "kep-enu.txt:1:1: warning: remark: \\x1b]2;title\\x07 ???\\x7f\\\\\\t\\x01\xe4",
                "kep-enu.txt:2:1: warning: remark: a\\r\\nb???",
            }));
}

TEST_F(DriverTest, DiagnosticsSayTheDirlistMessageOnStandardError) {
  fs_.Put("kep-enu.txt", "a ???\r\n");
  const Diagnosed run = RunDiagnostics();
  EXPECT_EQ(run.status, kExitFatal);
  EXPECT_EQ(run.errors, std::vector<std::string>{
                            "kep-check: DIRLIST: not found; write it with kep-check "
                            "--write-dirlist (or chk-kep)"});
  EXPECT_TRUE(run.lines.empty());
}

// A run that stops before the checked file is read gives one report, and
// no findings: not those the reads beside noted meanwhile. They start before
// DIRLIST is read, so whether they noted any depends on the threads: each
// case runs many times.
TEST_F(DriverTest, DiagnosticsOfARunStoppedEarlyGiveItsReportAlone) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> set_up;
    std::string report;
  };
  const Case cases[] = {
      {"an empty DIRLIST", [](MemoryFileSystem& fs) { fs.Put("DIRLIST", ""); },
       "kep-check: DIRLIST: empty; write it with kep-check --write-dirlist (or chk-kep)"},
      {"a listing that is no file",
       [](MemoryFileSystem& fs) {
         fs.Put("KEP-ENU.LST", "");
         fs.files["KEP-ENU.LST"]->regular = false;
       },
       "kep-check: Path/File access error (error 75) opening KEP-ENU.LST: KEP-ENU.LST is not a regular file"},
      {"a folder that cannot be listed",
       // The checked file is found only by listing the folder.
       [](MemoryFileSystem& fs) {
         fs.files["Kep-Enu.txt"] = fs.files["kep-enu.txt"];
         fs.files.erase("kep-enu.txt");
         fs.failing_list_number = kPathFileAccessError;
       },
       "kep-check: Path/File access error (error 75) listing "},
      {"a DIRLIST that cannot be read",
       [](MemoryFileSystem& fs) {
         fs.failing_read_name = "DIRLIST";
         fs.failing_read_number = kPathFileAccessError;
       },
       "kep-check: Path/File access error (error 75) reading DIRLIST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 30; ++round) {
      fs_ = MemoryFileSystem();
      fs_.reads_beside = true;
      cores_ = 4;
      fs_.Put("DIRLIST", "S_MAIN.BMP\r\n");
      fs_.Put("kep-enu.txt", "@\r\n#x\r\na ???, \"b\r\n");
      c.set_up(fs_);
      const Diagnosed run = RunDiagnostics();
      EXPECT_EQ(run.status, kExitFatal);
      ASSERT_EQ(run.errors.size(), 1u) << ::testing::PrintToString(run.errors);
      EXPECT_EQ(run.errors[0].substr(0, c.report.size()), c.report);
      EXPECT_TRUE(run.lines.empty()) << ::testing::PrintToString(run.lines);
    }
  }
}

// The diagnostics read the checked file again after the passes, for the
// places and the texts: a file changed meanwhile is reported as the passes
// report it, and one that cannot be read again is named; either way no
// finding is shown from it and DIRLIST stays.
TEST_F(DriverTest, DiagnosticsReadTheFileThePassesRead) {
  const std::pair<const char*, std::string> cases[] = {
      {"changed", "kep-check: Path/File access error (error 75) reading kep-enu.txt: kep-enu.txt "
                  "changed during the run; run the check again"},
      {"unreadable", "kep-check: Path/File access error (error 75) reading kep-enu.txt"},
  };
  for (const auto& [how, report] : cases) {
    SCOPED_TRACE(how);
    fs_ = MemoryFileSystem();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a ???\r\n");
    int opens = 0;
    fs_.on_open = [&, how = std::string(how)](const std::string& name) {
      // The four passes open it; then the diagnostics do.
      if (name != "kep-enu.txt" || ++opens != 5) return;
      if (how == "changed") {
        fs_.files["kep-enu.txt"]->bytes = "b ???\r\n";
        ++fs_.files["kep-enu.txt"]->modified_ns;
      } else {
        fs_.failing_read_name = "kep-enu.txt";
        fs_.failing_read_number = kPathFileAccessError;
      }
    };
    const Diagnosed run = RunDiagnostics();
    EXPECT_EQ(run.status, kExitFatal);
    EXPECT_EQ(run.errors, std::vector<std::string>{report});
    EXPECT_TRUE(run.lines.empty()) << ::testing::PrintToString(run.lines);
    EXPECT_TRUE(fs_.Has("DIRLIST"));
  }
}

// With more cores, the findings are placed in the file, their texts read
// and their lines made span by span on threads beside the one that writes
// them out: the lines are those of one thread, also where the output
// fails. Where the file cannot be read again part way, both give the
// lines of the findings up to some place before it, which depends on
// where their reads begin, and the same report.
TEST_F(DriverTest, FindingsPlacedBesideTheirOutputAreThoseOfOneThread) {
  // Lines that stop the output with a failure at the nth.
  class FailingLines : public LineSink {
   public:
    explicit FailingLines(std::size_t nth) : nth_(nth) {}
    void WriteLine(std::string_view text) override {
      if (lines.size() + 1 == nth_) throw Failure(kDiskFull, "writing", "the diagnostics");
      lines.emplace_back(text);
    }
    std::vector<std::string> lines;

   private:
    std::size_t nth_;
  };
  // Several times more findings than a span holds, so that the file is cut
  // into more spans than the threads work on at once, and an output that
  // fails stops threads that are still at work, however fast they run; in
  // two passes, and of texts of every length.
  std::string checked;
  for (int line = 0; line < 30000; ++line) {
    checked += std::string(static_cast<std::size_t>(line % 70), 'x') + " ???, a\"" + std::to_string(line) + "\r\n";
  }
  // The file's reads come in pieces of 4093 bytes, and with character
  // columns the places are read to the end of their line: where a piece
  // ends in the last item of a line, the places' read fails before the
  // texts' does.
  std::size_t places_fail_first = checked.size() / 2 / 4093 * 4093;
  for (;; places_fail_first += 4093) {
    const std::size_t comma = checked.rfind(',', places_fail_first - 1);
    if (comma > checked.rfind('\n', places_fail_first - 1) && checked[places_fail_first] != '\n') break;
  }
  const auto run = [&](unsigned cores, std::size_t fail_at_line, std::size_t fail_read_from, ColumnUnit unit) {
    fs_ = MemoryFileSystem();
    cores_ = cores;
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", checked);
    // Only the diagnostics read beside, so that only their reads fail: on
    // one thread the fifth and sixth opening.
    fs_.reads_beside = cores > 1;
    const int failing = fail_read_from == 0 ? 0 : kPathFileAccessError;
    fs_.failing_beside_number = failing;
    fs_.failing_beside_from = fail_read_from;
    int opens = 0;
    fs_.on_open = [&](const std::string& name) {
      if (name != "kep-enu.txt" || ++opens != 5) return;
      fs_.failing_read_name = "kep-enu.txt";
      fs_.failing_read_number = failing;
      fs_.failing_read_from = fail_read_from;
    };
    SilentConsole console;
    RecordedLines errors;
    FailingLines diagnostics(fail_at_line);
    const ThreadSizes diagnostics_only{std::numeric_limits<std::int64_t>::max(), 0, 0};
    Platform platform{fs_, console, clock_, keyboard_, &errors, cores_, diagnostics_only};
    const std::unique_ptr<FormatOutput> gcc = MakeFormat(Format::kGcc, diagnostics, {});
    const int status = RunCheck(platform, {.findings = gcc.get(), .column_unit = unit});
    return Diagnosed{status, diagnostics.lines, errors.lines};
  };
  const struct {
    const char* name;
    std::size_t fail_at_line, fail_read_from;
    ColumnUnit unit;
    int status;
  } cases[] = {
      {"every finding", 0, 0, ColumnUnit::kByte, kExitFindings},
      {"every finding, in characters", 0, 0, ColumnUnit::kChar, kExitFindings},
      {"the texts unreadable part way", 0, checked.size() / 2, ColumnUnit::kByte, kExitFatal},
      {"the places unreadable part way", 0, places_fail_first, ColumnUnit::kChar, kExitFatal},
      {"the output failing", 30000, 0, ColumnUnit::kByte, kExitFatal},
      {"the output failing at once", 1, 0, ColumnUnit::kByte, kExitFatal},
  };
  const auto begins = [](const std::vector<std::string>& some, const std::vector<std::string>& all) {
    return some.size() < all.size() && std::equal(some.begin(), some.end(), all.begin());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Diagnosed alone = run(1, c.fail_at_line, c.fail_read_from, c.unit);
    const Diagnosed beside = run(4, c.fail_at_line, c.fail_read_from, c.unit);
    EXPECT_EQ(alone.status, c.status);
    EXPECT_EQ(beside.status, alone.status);
    EXPECT_EQ(beside.errors, alone.errors);
    if (c.fail_read_from == 0) {
      EXPECT_EQ(beside.lines.size(), alone.lines.size());
      EXPECT_TRUE(beside.lines == alone.lines);
    } else {
      const std::vector<std::string> all = run(1, 0, 0, c.unit).lines;
      EXPECT_TRUE(begins(alone.lines, all)) << alone.lines.size() << " of " << all.size();
      EXPECT_TRUE(begins(beside.lines, all)) << beside.lines.size() << " of " << all.size();
      // The spans before the one that failed are all shown: about half.
      EXPECT_GT(beside.lines.size(), all.size() / 3);
    }
  }
}

// A linter run that fails at a place of DIRLIST (an entry longer than an
// item may be) reports it as DIRLIST's, with its line, whether or not the
// checked file is read beside the first pass: it is no place of the checked
// file.
TEST_F(DriverTest, AFailureInDirlistIsNoPlaceOfTheCheckedFile) {
  std::vector<std::vector<std::string>> errors;
  for (const unsigned cores : {1u, 4u}) {
    SCOPED_TRACE(cores);
    fs_ = MemoryFileSystem();
    fs_.reads_beside = cores > 1;
    cores_ = cores;
    fs_.Put("DIRLIST", "S_MAIN.BMP\r\n" + std::string(kMaxItemLength + 1, 'B') + "\r\n");
    fs_.Put("kep-enu.txt", "@s_main\r\n");
    const Diagnosed run = RunDiagnostics();
    EXPECT_EQ(run.status, kExitFatal);
    EXPECT_TRUE(run.lines.empty());
    errors.push_back(run.errors);
  }
  EXPECT_EQ(errors[0], (std::vector<std::string>{"kep-check: Illegal function call (error 5) reading DIRLIST: the item "
                                                "that starts at line 2 (byte 13) is longer than " +
                                                std::to_string(kMaxItemLength) + " bytes"}));
  EXPECT_EQ(errors[1], errors[0]);
}

// Names are looked up without regard to letter case: of the files named
// alike, the run uses one, and says which others it left, with their paths.
TEST_F(DriverTest, FilesOfTheSameNameInOtherLetterCaseAreSaid) {
  const auto set_up = [&] {
    fs_ = MemoryFileSystem();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("dirlist", "y\r\n");
    fs_.Put("kep-enu.txt", "a\r\n");
    fs_.Put("Kep-Enu.TXT", "b\r\n");
    fs_.Put("kep-enu.Lst", "old\r\n");
    fs_.Put("KEP-ENU.LST", "older\r\n");
  };
  set_up();
  const Diagnosed run = RunDiagnostics();
  EXPECT_EQ(run.status, kExitFindings);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "Kep-Enu.TXT:1:1: warning: file names: Kep-Enu.TXT (kep-enu.txt was checked instead)",
                           "KEP-ENU.LST:1:1: warning: file names: KEP-ENU.LST (kep-enu.Lst was written instead)",
                           "dirlist:1:1: warning: file names: dirlist (DIRLIST was read instead)",
                       }));
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"), "older\r\n");
  set_up();
  PlainConsole console(out_, clock_);
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  EXPECT_EQ(RunCheck(platform, {.folder = "sub"}), kExitComplete);
  EXPECT_EQ(errors.lines, (std::vector<std::string>{
                              "kep-check: warning: sub/Kep-Enu.TXT: not used: kep-enu.txt was checked instead",
                              "kep-check: warning: sub/KEP-ENU.LST: not used: kep-enu.Lst was written instead",
                              "kep-check: warning: sub/dirlist: not used: DIRLIST was read instead",
                          }));
}

// --quiet: no titles, no marks, nothing cleared: the error summaries and the
// reports alone, for a CI log; the listing as ever.
TEST_F(DriverTest, AQuietRunShowsTheSummariesAlone) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a \"b\r\n$m;x\r\n");
  EXPECT_EQ(Run(), kExitComplete);
  const std::string listing = fs_.Get("KEP-ENU.LST");
  fs_.Put("DIRLIST", "x\r\n");
  int clears = 0;
  PlainConsole console(out_, clock_, [&] { ++clears; });
  Platform platform{fs_, console, clock_, keyboard_};
  out_.bytes.clear();
  EXPECT_EQ(RunCheck(platform, {.quiet = true}), kExitComplete);
  EXPECT_EQ(out_.bytes, "Total Errors Found:  1\r\nTotal Errors Found:  1\r\n");
  EXPECT_EQ(clears, 0);
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"), listing);
  // A report all the same.
  fs_.Put("DIRLIST", "x\r\n");
  fs_.disk_limit = 10;
  out_.bytes.clear();
  EXPECT_EQ(RunCheck(platform, {.quiet = true}), kExitFatal);
  EXPECT_EQ(out_.bytes, "Disk full (error 61) writing KEP-ENU.LST\r\n");
}

TEST_F(DriverTest, LostConsoleOutputMakesACompleteRunFail) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a");
  out_.fail = true;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_FALSE(fs_.Has("DIRLIST"));  // the run itself was complete
}

// --write-dirlist: the folder's regular files whose names end in .bmp, in
// any letter case, one a line in CR LF, written under the folder's lock to
// a file of its own that then takes DIRLIST's place.
TEST_F(DriverTest, WriteDirlistListsTheBitmapFiles) {
  for (const char* name : {"S_MAIN.BMP", "s_help.bmp", "S_Print.Bmp", "x.bmpx", "notes.txt"}) {
    fs_.Put(name, "");
  }
  fs_.Put("pics.bmp", "");
  fs_.files["pics.bmp"]->regular = false;  // a folder
  fs_.Put("DIRLIST", "an old one\r\n");
  // No kep-enu.txt: the run stops with the message and DIRLIST stays.
  PlainConsole console(out_, clock_);
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  EXPECT_EQ(RunCheck(platform, {.write_dirlist = true}), kExitDirlistMessage);
  EXPECT_EQ(fs_.Get("DIRLIST"), "S_MAIN.BMP\r\nS_Print.Bmp\r\ns_help.bmp\r\n");
  EXPECT_TRUE(errors.lines.empty());
  EXPECT_EQ(fs_.ListNames(), (std::vector<std::string>{"DIRLIST", "KEP-ENU.LST", "S_MAIN.BMP",
                                                       "S_Print.Bmp", "notes.txt", "pics.bmp",
                                                       "s_help.bmp", "x.bmpx"}));
}

// A bitmap whose name holds a line end would be two entries of DIRLIST: it
// is left out, and named escaped.
TEST_F(DriverTest, WriteDirlistLeavesOutNamesWithControlBytes) {
  for (const char* name : {"S_MAIN.BMP", "S_A\nB.BMP", "S_C\r.BMP", "S_\x1b[2J.BMP", "S_\tTAB.BMP"}) fs_.Put(name, "");
  fs_.Put("kep-enu.txt", "@s_main\r\n");
  std::string dirlist;
  fs_.on_read = [&](const std::string& name) {
    if (name == "DIRLIST") dirlist = fs_.Get("DIRLIST");
  };
  PlainConsole console(out_, clock_);
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  EXPECT_EQ(RunCheck(platform, {.write_dirlist = true}), kExitComplete);
  EXPECT_EQ(dirlist, "S_MAIN.BMP\r\n");
  const char* kWhy = ": left out of DIRLIST, as its name holds a line end or another control byte";
  EXPECT_EQ(errors.lines, (std::vector<std::string>{
                              std::string("kep-check: warning: S_\\t""TAB.BMP") + kWhy,
                              std::string("kep-check: warning: S_\\x1b[2J.BMP") + kWhy,
                              std::string("kep-check: warning: S_A\\nB.BMP") + kWhy,
                              std::string("kep-check: warning: S_C\\r.BMP") + kWhy,
                          }));
}

TEST_F(DriverTest, WriteDirlistWithoutBitmapsWritesOneEmptyLineAndSaysSo) {
  fs_.Put("kep-enu.txt", "@s_main\r\n");
  std::string dirlist;
  fs_.on_read = [&](const std::string& name) {
    if (name == "DIRLIST") dirlist = fs_.Get("DIRLIST");
  };
  PlainConsole console(out_, clock_);
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  EXPECT_EQ(RunCheck(platform, {.write_dirlist = true}), kExitComplete);
  EXPECT_EQ(dirlist, "\r\n");
  EXPECT_EQ(errors.lines, std::vector<std::string>{
                              "kep-check: no .bmp files in this folder; every screen will be "
                              "reported missing"});
  EXPECT_NE(fs_.Get("KEP-ENU.LST").find(" 1 : s_main <-- File not Found "), std::string::npos);
}

// DIRLIST as a link is replaced, not written through; on a full disk the
// DIRLIST before stays as it was, and nothing else is left behind.
TEST_F(DriverTest, WriteDirlistNeverWritesThroughALinkNorLeavesHalfADirlist) {
  fs_.Put("S_MAIN.BMP", "");
  fs_.Put("elsewhere", "precious\r\n");
  fs_.Link("DIRLIST", "elsewhere", /*symbolic=*/true);
  PlainConsole console(out_, clock_);
  Platform platform{fs_, console, clock_, keyboard_};
  EXPECT_EQ(RunCheck(platform, {.write_dirlist = true}), kExitDirlistMessage);
  EXPECT_EQ(fs_.Get("elsewhere"), "precious\r\n");
  EXPECT_EQ(fs_.Get("DIRLIST"), "S_MAIN.BMP\r\n");
  EXPECT_FALSE(fs_.files["DIRLIST"]->symlink);

  fs_.Put("DIRLIST", "as it was\r\n");
  fs_.disk_limit = 4;
  out_.bytes.clear();
  EXPECT_EQ(RunCheck(platform, {.write_dirlist = true}), kExitFatal);
  EXPECT_EQ(out_.bytes, "Disk full (error 61) writing DIRLIST (as DIRLIST.kep-check-new)\r\n");
  EXPECT_EQ(fs_.Get("DIRLIST"), "as it was\r\n");
  EXPECT_FALSE(fs_.Has("DIRLIST.kep-check-new"));
}

// The listing is never written through a symbolic link; one with other
// names is written as a new file, so that those keep the old listing.
TEST_F(DriverTest, AListingThatIsASymbolicLinkIsRefused) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.Put("elsewhere", "precious");
  fs_.Link("KEP-ENU.LST", "elsewhere", /*symbolic=*/true);
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_TRUE(out_.bytes.ends_with("Searching : Path/File access error (error 75) opening "
                                   "KEP-ENU.LST: KEP-ENU.LST is a symbolic link; remove it "
                                   "and run again\r\n"))
      << out_.bytes;
  EXPECT_EQ(fs_.Get("elsewhere"), "precious");
  EXPECT_TRUE(fs_.Has("DIRLIST"));
}

TEST_F(DriverTest, AListingWithOtherNamesIsWrittenAsANewFile) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.Put("snapshot.lst", "the listing of an earlier run\r\n");
  fs_.Link("KEP-ENU.LST", "snapshot.lst");
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_EQ(fs_.Get("snapshot.lst"), "the listing of an earlier run\r\n");
  EXPECT_TRUE(fs_.Get("KEP-ENU.LST").ends_with(" ------ End of List ------\r\n"));
}

// Inputs that would give their bytes once, or never end, are refused when
// they are opened.
TEST_F(DriverTest, InputsThatAreNoRegularFilesAreRefused) {
  for (const char* input : {"DIRLIST", "kep-enu.txt"}) {
    SCOPED_TRACE(input);
    fs_.files.clear();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a\r\n");
    fs_.files[input]->regular = false;
    EXPECT_EQ(Run(), kExitFatal);
    const std::string report = std::string("Path/File access error (error 75) opening ") + input +
                               ": " + input + " is not a regular file\r\n";
    EXPECT_TRUE(out_.bytes.ends_with(report)) << out_.bytes;
    EXPECT_TRUE(fs_.Has("DIRLIST"));
  }
}

// The checked file as the first pass found it: a pass that finds another
// ends the run, whatever of it changed: its size, its bytes (same size,
// the modification time moved), its state alone (a same-size rewrite with
// the modification time put back moves the change time), or the file in
// its place.
TEST_F(DriverTest, ACheckedFileChangedDuringTheRunEndsIt) {
  using File = MemoryFileSystem::File;
  const std::pair<const char*, std::function<void(File&)>> changes[] = {
      {"grown", [](File& file) { file.bytes += "b\r\n"; }},
      {"rewritten", [](File& file) { file.bytes[0] = 'x'; ++file.modified_ns; }},
      {"time put back", [](File& file) { file.bytes[0] = 'x'; ++file.changed_ns; }},
      {"replaced", [](File& file) { file.inode += 1000; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", "a ???\r\n");
    int reads = 0;
    fs_.on_read = [&, &change = change](const std::string& name) {
      if (name == "kep-enu.txt" && ++reads == 1) change(*fs_.files["kep-enu.txt"]);
    };
    EXPECT_EQ(Run(), kExitFatal);
    EXPECT_TRUE(out_.bytes.ends_with("Path/File access error (error 75) reading kep-enu.txt: "
                                     "kep-enu.txt changed during the run; run the check again\r\n"))
        << out_.bytes;
    EXPECT_TRUE(fs_.Has("DIRLIST"));
    EXPECT_TRUE(fs_.Get("KEP-ENU.LST").ends_with("\r\n"));
  }
}

// A small checked file is read by the first pass alone, as starting the
// threads would cost more than the reads they take over; from the size
// on, each later pass reads it beside the first. Either way the same run.
TEST_F(DriverTest, OnlyACheckedFileOfSomeSizeIsReadBeside) {
  const ThreadSizes sizes;
  const std::string line = "@s_main, \"a, b ???\r\n";
  std::string below;
  while (static_cast<std::int64_t>(below.size() + line.size()) < sizes.read_beside_from) below += line;
  for (const std::string& checked : {below, below + line}) {
    SCOPED_TRACE(checked.size());
    // The transcript and the listing on one core and on four.
    std::vector<std::string> seen;
    for (const unsigned cores : {1u, 4u}) {
      fs_ = MemoryFileSystem();
      fs_.reads_beside = true;
      fs_.Put("DIRLIST", "S_MAIN.BMP\r\n");
      fs_.Put("kep-enu.txt", checked);
      out_ = StringStream();
      PlainConsole console(out_, clock_);
      Platform platform{fs_, console, clock_, keyboard_, nullptr, cores};
      EXPECT_EQ(RunCheck(platform), kExitComplete);
      seen.push_back(out_.bytes + fs_.Get("KEP-ENU.LST"));
    }
    EXPECT_EQ(*fs_.read_beside, checked.size() < static_cast<std::size_t>(sizes.read_beside_from) ? 0 : 3);
    EXPECT_EQ(seen[0], seen[1]);
  }
}

// The folder is listed on a thread of its own only where DIRLIST names
// many bitmaps: a small folder is listed faster than a thread starts.
// Either way the same run, DIRLIST gone at its end.
TEST_F(DriverTest, OnlyAFolderOfManyBitmapsIsListedBeside) {
  const ThreadSizes sizes;
  std::string below;
  for (int i = 0; static_cast<std::int64_t>(below.size() + 20) < sizes.list_beside_from; ++i) {
    below += "S_SCREEN" + std::to_string(100000 + i) + ".BMP\r\n";
  }
  const std::string from = below + std::string(sizes.list_beside_from - below.size() - 2, 'X') + "\r\n";
  ASSERT_LT(static_cast<std::int64_t>(below.size()), sizes.list_beside_from);
  ASSERT_EQ(static_cast<std::int64_t>(from.size()), sizes.list_beside_from);
  for (const std::string& dirlist : {below, from}) {
    SCOPED_TRACE(dirlist.size());
    std::vector<std::string> seen;
    for (const unsigned cores : {1u, 4u}) {
      fs_ = MemoryFileSystem();
      fs_.lists_beside = true;
      fs_.Put("DIRLIST", dirlist);
      fs_.Put("Dirlist", "S_OTHER.BMP\r\n");
      fs_.Put("kep-enu.txt", "@s_main\r\n@s_screen100001\r\n");
      out_ = StringStream();
      PlainConsole console(out_, clock_);
      Platform platform{fs_, console, clock_, keyboard_, nullptr, cores};
      EXPECT_EQ(RunCheck(platform), kExitComplete);
      EXPECT_FALSE(fs_.Has("DIRLIST"));
      EXPECT_FALSE(fs_.Has("Dirlist"));
      seen.push_back(out_.bytes + fs_.Get("KEP-ENU.LST"));
      EXPECT_EQ(fs_.listings_beside, cores > 1 && dirlist.size() == from.size() ? 1 : 0);
    }
    EXPECT_EQ(seen[0], seen[1]);
  }
}

// The reads beside start before the first pass opens the checked file: a
// file put in its place meanwhile ends the run too, where the later passes
// would otherwise show what the file before it held.
TEST_F(DriverTest, ACheckedFileReplacedBeforeTheFirstPassOpensItEndsTheRun) {
  fs_.reads_beside = true;
  cores_ = 4;
  fs_.Put("DIRLIST", "S_1.BMP\r\n");
  fs_.Put("kep-enu.txt", "@S_1\r\n");
  bool replaced = false;
  fs_.on_open = [&](const std::string& name) {
    if (name != "kep-enu.txt" || replaced) return;
    replaced = true;
    fs_.Put("kep-enu.txt", "@S_2 \"\r\n");
  };
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(out_.bytes.ends_with("Searching : Path/File access error (error 75) reading "
                                   "kep-enu.txt: kep-enu.txt changed during the run; run the "
                                   "check again\r\n"))
      << out_.bytes;
  EXPECT_TRUE(fs_.Has("DIRLIST"));
}

// What cannot be told is never guessed: an identity, or the folder's names.
TEST_F(DriverTest, AnIdentityOrAFolderThatCannotBeToldFailsTheRun) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.Link("KEP-ENU.LST", "kep-enu.txt");
  fs_.failing_identify_number = kPathFileAccessError;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_TRUE(out_.bytes.ends_with("Searching : Path/File access error (error 75) opening "
                                   "KEP-ENU.LST: I/O error\r\n"))
      << out_.bytes;
  EXPECT_EQ(fs_.Get("kep-enu.txt"), "a\r\n");

  fs_.failing_identify_number = 0;
  fs_.failing_list_number = kPathFileAccessError;
  fs_.files.erase("KEP-ENU.LST");
  fs_.files.erase("kep-enu.txt");
  fs_.Put("KEP-ENU.TXT", "a\r\n");  // found only by listing the folder
  out_.bytes.clear();
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_NE(out_.bytes.find("Path/File access error (error 75) listing "), std::string::npos)
      << out_.bytes;
  EXPECT_EQ(out_.bytes.find("DIRLIST is EMPTY"), std::string::npos);
}

// A part of a line left on a full disk that could not be taken back: the
// report says the listing may end in it.
TEST_F(DriverTest, AFailedCutBackIsReported) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a ???\r\n");
  fs_.disk_limit = 100;
  int truncates = 0;
  fs_.on_truncate = [&] { return ++truncates > 1 ? kPathFileAccessError : 0; };
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_NE(out_.bytes.find("Disk full (error 61) writing KEP-ENU.LST: KEP-ENU.LST may end in "
                            "part of a line: cutting it back to its last whole line failed"),
            std::string::npos)
      << out_.bytes;
}

// A report the console could not show goes to standard error, and no key
// is awaited under a report nobody sees.
TEST_F(DriverTest, AReportTheConsoleCouldNotShowGoesToStandardError) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a\r\n");
  fs_.failing_read_name = "kep-enu.txt";
  fs_.failing_read_number = kPathFileAccessError;
  out_.fail = true;
  keyboard_.interactive = true;
  PlainConsole console(out_, clock_);
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  EXPECT_EQ(RunCheck(platform), kExitFatal);
  EXPECT_EQ(errors.lines,
            std::vector<std::string>{"kep-check: Path/File access error (error 75) reading kep-enu.txt"});
  EXPECT_EQ(keyboard_.waits, 0);
}

// A checked file of many items across many reads: names in lists, menus,
// quotes, remarks, blanks and TABs, quoted items over lines.
std::string ManyItems() {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    text += "@s_" + n + ";x_" + n + "\r\n\t#m_" + n + ",#bad" + n + "\r\n$a;b;c;" + n + "\r\n";
    text += "  \"q, " + n + "\"\r\na\"b " + n + " ???\r\n\"over\r\nlines " + n + "\"\r\n";
    text += std::string(static_cast<std::size_t>(i % 97), 'y') + "\r\n";
  }
  return text;
}

// Where two long texts first differ, and a few bytes of each from there:
// nothing when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const std::size_t at =
      static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(a.size(), b.size())),
                                             b.begin())
                                   .first -
                               a.begin());
  return "at byte " + std::to_string(at) + ": \"" + a.substr(at, 40) + "\" against \"" +
         b.substr(at, 40) + "\"";
}

// Where the later passes read the file beside the first, on threads of
// their own, every byte shown and written is as where one read serves all
// four: for complete runs, a failure in the first pass, a listing that
// fills the disk in each later pass, and with --diagnostics.
TEST_F(DriverTest, PassesReadingBesideTheFirstShowAndWriteWhatOneReadDoes) {
  struct Case {
    const char* name;
    std::string checked;
    // The disk is full where the listing has fill_at after section.
    std::string section, fill_at;
  };
  const std::string many = ManyItems();
  const std::string half = many.substr(0, many.find("\r\n", many.size() / 2) + 2);
  std::string remarks, names, lf_alone = many.substr(half.size());
  for (int i = 0; i < 60000; ++i) names += "@s_" + std::to_string(i % 50000) + (i % 7 == 0 ? ";x\r\n" : "\r\n");
  for (int i = 0; i < 20000; ++i) remarks += "??? " + std::to_string(i) + (i % 3 == 0 ? ",\"a\r\n" : "\r\n");
  for (std::size_t at = 0; (at = lf_alone.find('\r', at)) != std::string::npos;) lf_alone.erase(at, 1);
  const std::vector<Case> cases = {
      {"many items", many, "", ""},
      {"empty", "", "", ""},
      {"one item", "a ???", "", ""},
      {"an item too long", "@s_a\r\n\"" + std::string(40000, 'x'), "", ""},
      // Where the file is read in spans, the first item of each is one
      // with "???" after the last of the span before, and quote entries are
      // numbered on.
      {"every item a remark", remarks, "", ""},
      {"a Ctrl-Z half way", half + "\x1a" + many, "", ""},
      {"an item too long half way", half + std::string(40000, 'x') + "\r\n" + many, "", ""},
      {"a quote never closed half way", half + "\"" + many, "", ""},
      {"lines in LF alone from half way", half + lf_alone, "", ""},
      {"more screen names than a span gathers", names, "", ""},
      // On four cores the third span begins inside the quoted item, which
      // the second holds: read again, it holds no item, and the item
      // before the fourth span's first is the second span's last.
      {"a remark after a span read again",
       "Press any key,   ??? after blanks\r\n  @setup\r\n#main,@s_main\r\n\"a quoted tiem\r\n"
       "over two lines ???\"\r\n$a;??? say \"x\r\n\t$tabbed;x\r\n",
       "", ""},
      {"full in the bitmap pass", ManyItems(), "Listing the BMP files used.", "x_2000"},
      {"full in the quote pass", ManyItems(), "Checking for unregular Quote's.", "2000"},
      {"full in the menu pass", ManyItems(), "Checking for the Menu's.", "2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      int status;
      std::string out, listing;
      std::vector<std::string> errors;
      Diagnosed diagnosed;
    };
    const auto run = [&](unsigned cores) -> Outcome {
      fs_ = MemoryFileSystem();
      fs_.reads_beside = true;
      out_.bytes.clear();
      cores_ = cores;
      fs_.Put("kep-enu.txt", c.checked);
      if (!c.section.empty()) {
        fs_.Put("DIRLIST", "S_1.BMP\r\nS_7.BMP\r\n");
        EXPECT_EQ(Run(), kExitComplete);
        const std::string listing = fs_.Get("KEP-ENU.LST");
        fs_.disk_limit = listing.find(c.fill_at, listing.find(c.section));
        EXPECT_NE(fs_.disk_limit, std::string::npos);
        fs_.files.erase("KEP-ENU.LST");
        out_.bytes.clear();
      }
      fs_.Put("DIRLIST", "S_1.BMP\r\nS_7.BMP\r\n");
      Outcome outcome;
      RecordedLines errors;
      outcome.status = Run(&errors);
      outcome.errors = errors.lines;
      outcome.out = out_.bytes;
      outcome.listing = fs_.Get("KEP-ENU.LST");
      fs_.files.erase("KEP-ENU.LST");
      fs_.Put("DIRLIST", "S_1.BMP\r\nS_7.BMP\r\n");
      outcome.diagnosed = RunDiagnostics();
      return outcome;
    };
    const Outcome one = run(1);
    for (const unsigned cores : {2u, 4u, 16u}) {
    SCOPED_TRACE(std::to_string(cores) + " cores");
    const Outcome beside = run(cores);
    EXPECT_EQ(beside.status, one.status);
    EXPECT_EQ(FirstDifference(beside.out, one.out), "");
    EXPECT_EQ(FirstDifference(beside.listing, one.listing), "");
    EXPECT_EQ(beside.errors, one.errors);
    EXPECT_EQ(beside.diagnosed.status, one.diagnosed.status);
    EXPECT_EQ(beside.diagnosed.lines.size(), one.diagnosed.lines.size());
    for (std::size_t i = 0; i < std::min(beside.diagnosed.lines.size(), one.diagnosed.lines.size()); ++i) {
      ASSERT_EQ(beside.diagnosed.lines[i], one.diagnosed.lines[i]) << "line " << i;
    }
    EXPECT_EQ(beside.diagnosed.errors, one.diagnosed.errors);
    }
  }
}

// A read beside that fails ends its pass where that pass's own read of the
// file would: the frame shows as many marks as the first pass shows when
// its read fails at the same byte, then the same report.
TEST_F(DriverTest, AReadBesideThatFailsIsReportedWhereItsPassWouldMeetIt) {
  const std::string checked = ManyItems();
  // The part of the transcript from the last "Searching : " on.
  const auto last_frame = [](const std::string& out) {
    return out.substr(out.rfind("Searching : "));
  };
  for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{4093},
                                 std::size_t{65536}, std::size_t{100000}, checked.size()}) {
    SCOPED_TRACE(from);
    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    cores_ = 1;
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", checked);
    fs_.failing_read_name = "kep-enu.txt";
    fs_.failing_read_number = kPathFileAccessError;
    fs_.failing_read_from = from;
    EXPECT_EQ(Run(), kExitFatal);
    const std::string first = out_.bytes;
    ASSERT_EQ(first.find("Searching : "), first.rfind("Searching : ")) << "not in the first pass";

    fs_ = MemoryFileSystem();
    out_.bytes.clear();
    cores_ = 4;
    fs_.Put("DIRLIST", "x\r\n");
    fs_.Put("kep-enu.txt", checked);
    fs_.reads_beside = true;
    fs_.failing_beside_number = kPathFileAccessError;
    fs_.failing_beside_from = from;
    EXPECT_EQ(Run(nullptr, kNoSpans), kExitFatal);
    const std::string later = out_.bytes;
    // The first pass complete, the bitmap pass ended by the failure.
    EXPECT_NE(later.find("Searching succesfull and Stopped."), std::string::npos);
    EXPECT_NE(later.rfind("Listing the BMP files to : "), std::string::npos);
    EXPECT_EQ(later.find("Checking for unregular Quote's."), std::string::npos);
    EXPECT_EQ(Marks(last_frame(later)).size(), Marks(last_frame(first)).size());
    EXPECT_TRUE(last_frame(later).ends_with(
        "Path/File access error (error 75) reading kep-enu.txt\r\n"))
        << last_frame(later).substr(last_frame(later).size() - 100);
  }
}

// A linter's run stopped before the first pass (an empty DIRLIST) says
// nothing of the checked file's bytes, however many reads it started.
TEST_F(DriverTest, ARunStoppedBeforeTheFirstPassSaysNothingOfTheFile) {
  std::vector<Diagnosed> runs;
  for (const unsigned cores : {1u, 4u}) {
    fs_ = MemoryFileSystem();
    fs_.reads_beside = cores > 1;
    cores_ = cores;
    fs_.Put("DIRLIST", "");
    fs_.Put("kep-enu.txt", std::string("\0\0a\r\n\xfe\xff\0b\n", 10) + ManyItems());
    runs.push_back(RunDiagnostics());
  }
  EXPECT_EQ(runs[0].status, kExitFatal);
  EXPECT_TRUE(runs[0].lines.empty()) << ::testing::PrintToString(runs[0].lines);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].lines, runs[0].lines);
  EXPECT_EQ(runs[1].errors, runs[0].errors);
}

// Where the file is read in spans, a span whose read fails ends the run in
// the first pass, as the first pass's own read failing there does: the
// marks of the items read before the failing read, then the report. The
// span's reads begin elsewhere than the first pass's, so the failing one
// may be up to a read later or earlier (4093 bytes here).
TEST_F(DriverTest, ASpanWhoseReadFailsEndsTheFirstPass) {
  const std::string checked = ManyItems();
  const std::size_t size = checked.size();
  // Failures in the last of four spans, after the others' starts are found.
  for (const std::size_t from : {size / 4 * 3 + 10000, size - 5000}) {
    SCOPED_TRACE(from);
    const auto run = [&](unsigned cores) {
      fs_ = MemoryFileSystem();
      out_.bytes.clear();
      cores_ = cores;
      fs_.Put("DIRLIST", "x\r\n");
      fs_.Put("kep-enu.txt", checked);
      fs_.reads_beside = cores > 1;
      if (cores > 1) {
        fs_.failing_beside_number = kPathFileAccessError;
        fs_.failing_beside_from = from;
      } else {
        fs_.failing_read_name = "kep-enu.txt";
        fs_.failing_read_number = kPathFileAccessError;
        fs_.failing_read_from = from;
      }
      EXPECT_EQ(Run(), kExitFatal);
      return out_.bytes;
    };
    const std::string one = run(1), spans = run(4);
    for (const std::string* out : {&one, &spans}) {
      EXPECT_EQ(out->find("Searching : "), out->rfind("Searching : ")) << "not in the first pass";
      EXPECT_TRUE(out->ends_with("Path/File access error (error 75) reading kep-enu.txt\r\n"));
    }
    // The reads here are short (4093 bytes, about 60 items of ManyItems),
    // and fail from a byte on: a span, or a piece of one read again, whose
    // reads begin elsewhere than the first pass's may stop a read or two
    // later or sooner. (Reads as large as asked fail after the same items:
    // ItemSpansTest.)
    const auto marks = static_cast<std::int64_t>(Marks(spans).size());
    EXPECT_NEAR(marks, static_cast<std::int64_t>(Marks(one).size()), 150);
    EXPECT_GT(marks, 1000);
  }
}

// Each remark comes after the item read before it, whether that item was
// a view into the reader's buffer that a read has since overwritten, or an
// item collected from over a read's end, or one collected before another.
// The reads are short: many items cross them.
TEST_F(DriverTest, TheItemBeforeARemarkIsTheOneReadBeforeItAcrossReads) {
  std::string checked;
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    // A NUL makes an item one that is collected.
    if (i % 7 == 0) checked += std::string("nul\0", 4) + n + "\r\n" + std::string("\0??? ", 5) + n + "\r\n";
    switch (i % 5) {
      case 0: checked += std::string(static_cast<std::size_t>(i % 211), 'a') + n + "\r\n"; break;
      case 1: checked += "\"quoted, " + n + "\r\nover two lines\"\r\n"; break;
      case 2: checked += "\tb" + n + ",c" + n + "\r\n"; break;
      case 3: checked += n + " ???\r\n"; break;
      case 4: checked += "\"??? " + n + "\",\"" + std::string(static_cast<std::size_t>(i % 37), 'q') + "\"\r\n"; break;
    }
  }
  // What the section holds: every item with "???" after the one before it,
  // the items copied as they were read.
  std::string expected = "Listing the ??? remarks.\r\n" + kBanner + "\r\n";
  StringSource source(checked);
  ItemReader reader(source);
  std::string before;
  while (!reader.AtEnd()) {
    const std::string item(reader.Next());
    if (item.find("???") != std::string::npos) expected += before + "\r\n" + item + "\r\n";
    before = item;
  }
  expected += kBanner + "\r\n";
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", checked);
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_NE(fs_.Get("KEP-ENU.LST").find(expected), std::string::npos);
}

// A full disk in the middle of a later pass's lines ends the run at the
// item whose line's write found it full, with that item's mark the last
// one shown. The listing is written a buffer of lines at a time: the line
// that brings what is not yet written to the buffer's size is the one whose
// write fails.
TEST_F(DriverTest, AFullDiskInALaterPassEndsItAtTheItemOfTheFailingWrite) {
  constexpr std::size_t kWritten = TextFiles::kWriteBuffer;
  std::string checked;
  for (std::size_t i = 1; i <= kWritten / 2; ++i) {
    checked += (i % 3 == 0 ? "x\"y" : "a") + std::to_string(i) + "\r\n";
  }
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", checked);
  ASSERT_EQ(Run(), kExitComplete);
  const std::string listing = fs_.Get("KEP-ENU.LST");
  // The quote pass's writes start with the banner before its title.
  const std::size_t section = listing.find(kBanner + "\r\nChecking for unregular Quote's.");
  ASSERT_NE(section, std::string::npos);
  for (const std::size_t into : {std::size_t{100}, kWritten + 7, 2 * kWritten + 3000}) {
    for (const unsigned cores : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(into) + " bytes in, on " + std::to_string(cores) + " cores");
      // The end of the write that the disk's limit falls in.
      std::size_t written = section;
      std::size_t end = section;
      while (end <= section + into) {
        std::size_t line_end = written;
        while (line_end - written < kWritten) {
          const std::size_t next = listing.find("\r\n", line_end);
          ASSERT_NE(next, std::string::npos) << "the section is too short";
          line_end = next + 2;
        }
        written = end = line_end;
      }
      // Its last line, "Line  N = ...": the item of the failing write.
      const std::size_t last = listing.rfind("Line  ", end - 2);
      const std::int64_t item = std::stoll(listing.substr(last + 6));

      fs_ = MemoryFileSystem();
      fs_.reads_beside = true;
      cores_ = cores;
      out_.bytes.clear();
      fs_.Put("DIRLIST", "x\r\n");
      fs_.Put("kep-enu.txt", checked);
      fs_.disk_limit = section + into;
      EXPECT_EQ(Run(), kExitFatal);
      const std::string frame = out_.bytes.substr(out_.bytes.rfind("Searching : "));
      EXPECT_EQ(static_cast<std::int64_t>(Marks(frame).size()), item);
      EXPECT_TRUE(frame.ends_with("\r\nDisk full (error 61) writing KEP-ENU.LST\r\n"));
      EXPECT_NE(out_.bytes.find("Checking for unregular Quote's."), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kep
