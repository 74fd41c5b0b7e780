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

TEST_F(DriverTest, NoDirlist) {
  fs_.Put("kep-enu.txt", "a\r\n");
  EXPECT_EQ(Run(), kExitNoDirlist);
  EXPECT_EQ(out_.bytes, "DIRLIST is EMPTY. Please RUN CHK-KEP.BAT\r\n");
  EXPECT_EQ(fs_.ListNames(), std::vector<std::string>{"kep-enu.txt"});
}

TEST_F(DriverTest, EmptyDirlists) {
  for (const char* dirlist : {"", "\x1A" "S_MAIN BMP", "   ", "  \x1A"}) {
    fs_.files.clear();
    out_.bytes.clear();
    fs_.Put("DIRLIST", dirlist);
    fs_.Put("kep-enu.txt", "a\r\n");
    EXPECT_EQ(Run(), kExitNoDirlist) << dirlist;
    EXPECT_EQ(out_.bytes, "DIRLIST is EMPTY. Please RUN CHK-KEP.BAT\r\n");
    EXPECT_TRUE(fs_.Has("DIRLIST"));
    EXPECT_FALSE(fs_.Has("KEP-ENU.LST"));
  }
}

TEST_F(DriverTest, ADirlistOfOneEmptyLineIsNotEmpty) {
  fs_.Put("DIRLIST", "\r\n");
  fs_.Put("kep-enu.txt", "");
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_FALSE(fs_.Has("DIRLIST"));
}

TEST_F(DriverTest, NoCheckedTextFile) {
  fs_.Put("DIRLIST", "S_MAIN BMP\r\n");
  EXPECT_EQ(Run(), kExitNoDirlist);
  EXPECT_EQ(out_.bytes,
            "Listing the ??? remarks : kep-enu.Lst\r\n"
            "Searching : DIRLIST is EMPTY. Please RUN CHK-KEP.BAT\r\n");
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"),
            "KEP-ENU.LST Check file.      Date: 12-22-2026 Time: 10:44:14\r\n" + kBanner +
                "\r\nListing the ??? remarks.\r\n" + kBanner + "\r\n");
  EXPECT_TRUE(fs_.Has("DIRLIST"));
}

TEST_F(DriverTest, TheSpinnerTurnsOncePerItemAcrossPasses) {
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("kep-enu.txt", "a,b\r\nc,d\r\n");  // four items
  EXPECT_EQ(Run(), kExitComplete);
  const std::string marks = "\\\r\n-\r\n/\r\n|\r\n";
  EXPECT_EQ(out_.bytes,
            "Listing the ??? remarks : kep-enu.Lst\r\n"
            "Searching : " + marks +
            "Searching succesfull and Stopped.\r\n"
            "\r\n"
            "Listing the BMP files to : kep-enu.Lst\r\n"
            "Searching : " + marks +
            "\r\n"
            "Checking for unregular Quote's. \r\n"
            "Searching : " + marks +
            "No Errors Found !\r\n"
            "Searching sucessfull and stopped.\r\n"
            "\r\n"
            "Checking for the Menu's.\r\n"
            "Searching : " + marks +
            "No Errors Found !\r\n"
            "\r\n"
            "Searching stopped.\r\n"
            "\r\n"
            "End of Program.\r\n");
  EXPECT_FALSE(fs_.Has("DIRLIST"));
}

TEST_F(DriverTest, AnEmptyCheckedFileShowsNoMark) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "");
  EXPECT_EQ(Run(), kExitComplete);
  EXPECT_EQ(out_.bytes,
            "Listing the ??? remarks : kep-enu.Lst\r\n"
            "Searching : Searching succesfull and Stopped.\r\n"
            "\r\n"
            "Listing the BMP files to : kep-enu.Lst\r\n"
            "Searching : \r\n"
            "Checking for unregular Quote's. \r\n"
            "Searching : No Errors Found !\r\n"
            "Searching sucessfull and stopped.\r\n"
            "\r\n"
            "Checking for the Menu's.\r\n"
            "Searching : No Errors Found !\r\n"
            "\r\n"
            "Searching stopped.\r\n"
            "\r\n"
            "End of Program.\r\n");
}

TEST_F(DriverTest, DirlistGoneAtTheDeleteStep) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "");
  fs_.vanish_on_remove = true;
  EXPECT_EQ(Run(), kExitNoDirlist);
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

TEST_F(DriverTest, LostConsoleOutputMakesACompleteRunFail) {
  fs_.Put("DIRLIST", "x");
  fs_.Put("kep-enu.txt", "a");
  out_.fail = true;
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_FALSE(fs_.Has("DIRLIST"));  // the run itself was complete
}

TEST(SpinnerTest, Turns) {
  Spinner spinner;
  EXPECT_EQ(spinner.state(), '|');
  std::string turns;
  for (int i = 0; i < 5; ++i) turns += spinner.Advance();
  EXPECT_EQ(turns, "\\-/|\\");
}

}  // namespace
}  // namespace kep
