#include "run/driver.h"

#include <gtest/gtest.h>

#include "run/console.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"

namespace kep {
namespace {

const std::string kBanner(50, '-');

class DriverTest : public ::testing::Test {
 protected:
  int Run() {
    PlainConsole console(out_, clock_);
    Platform platform{fs_, console, clock_, keyboard_};
    return RunCheck(platform);
  }

  MemoryFileSystem fs_;
  StringStream out_;
  FakeClock clock_;
  FakeKeyboard keyboard_;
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

// What is shown is on the screen before a read that may wait.
TEST_F(DriverTest, TheTitleIsShownBeforeTheFileIsRead) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a\r\n");
  std::vector<std::string> shown;
  fs_.on_read = [&](const std::string& name) {
    if (name == "kep-enu.txt") shown.push_back(out_.bytes);
  };
  EXPECT_EQ(Run(), kExitComplete);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Listing the ??? remarks : kep-enu.Lst\r\nSearching : ");
  EXPECT_TRUE(shown[2].ends_with("Listing the BMP files to : kep-enu.Lst\r\nSearching : "))
      << shown[2];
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
class RecordedLines : public ConsoleLines {
 public:
  void ShowLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TEST_F(DriverTest, DiagnosticsKeepTheFindingsBeforeAFailure) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a ???\r\n  b, say \"hi\r\n");
  // Room for the remark and bitmap sections, not for the quote section's.
  EXPECT_EQ(Run(), kExitComplete);
  fs_.disk_limit = fs_.Get("KEP-ENU.LST").find("Line ");
  fs_.Put("DIRLIST", "x");
  fs_.files.erase("KEP-ENU.LST");
  SilentConsole console;
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  std::vector<std::string> diagnostics;
  EXPECT_EQ(RunCheck(platform, {.diagnostics = &diagnostics}), kExitFatal);
  EXPECT_EQ(errors.lines, std::vector<std::string>{"Disk full (error 61) writing KEP-ENU.LST"});
  EXPECT_EQ(diagnostics, (std::vector<std::string>{
                             "kep-enu.txt:1:1: remark: a ???",
                             "kep-enu.txt:2:6: quotes: say \"hi (1 double quote)",
                         }));
}

TEST_F(DriverTest, DiagnosticsSayTheDirlistMessageOnStandardError) {
  fs_.Put("kep-enu.txt", "a ???\r\n");
  SilentConsole console;
  RecordedLines errors;
  Platform platform{fs_, console, clock_, keyboard_, &errors};
  std::vector<std::string> diagnostics;
  EXPECT_EQ(RunCheck(platform, {.diagnostics = &diagnostics}), kExitDirlistMessage);
  EXPECT_EQ(errors.lines, std::vector<std::string>{"DIRLIST is EMPTY. Please RUN CHK-KEP.BAT"});
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(DriverTest, LostConsoleOutputMakesACompleteRunFail) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a");
  out_.fail = true;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_FALSE(fs_.Has("DIRLIST"));  // the run itself was complete
}

}  // namespace
}  // namespace kep
