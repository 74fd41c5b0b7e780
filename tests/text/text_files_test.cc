#include "text/text_files.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "platform/failure.h"

namespace kep {
namespace {

class TextFilesTest : public ::testing::Test {
 protected:
  // The failure number a call raises, 0 for none.
  template <typename F>
  int FailureOf(F&& call) {
    try {
      call();
    } catch (const Failure& failure) {
      last_ = failure;
      return failure.number();
    }
    return 0;
  }

  // The next item on a channel.
  Text Next(int channel) {
    Text item;
    files_.ReadItem(channel, item);
    return item;
  }

  MemoryFileSystem fs_;
  TextFiles files_{fs_};
  Failure last_{0};
};

TEST_F(TextFilesTest, ChannelRules) {
  fs_.Put("in", "a,b");
  EXPECT_EQ(FailureOf([&] { files_.OpenForReading("in", 0); }), kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([&] { files_.OpenForReading("in", 256); }), kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([&] { files_.AtEnd(7); }), kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([&] { Next(7); }), kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([&] { files_.WriteLine(7, "x"); }), kBadFileNameOrNumber);

  files_.OpenForReading("in", 2);
  EXPECT_EQ(FailureOf([&] { files_.OpenForReading("in", 2); }), kFileAlreadyOpen);
  // The same file may be read on two channels, each from its own position.
  files_.OpenForReading("in", 255);
  EXPECT_EQ(Next(2), "a");
  EXPECT_EQ(Next(255), "a");
  EXPECT_EQ(Next(2), "b");
  // But not written while it is open.
  EXPECT_EQ(FailureOf([&] { files_.OpenForWriting("in", 1); }), kFileAlreadyOpen);
  EXPECT_EQ(fs_.Get("in"), "a,b");
  EXPECT_EQ(FailureOf([&] { files_.OpenForAppending("in", 1); }), kFileAlreadyOpen);
  EXPECT_EQ(FailureOf([&] { files_.WriteLine(2, "x"); }), kBadFileMode);

  files_.OpenForWriting("out", 1);
  EXPECT_EQ(FailureOf([&] { Next(1); }), kInputPastEnd);
  EXPECT_EQ(FailureOf([&] { files_.AtEnd(1); }), kBadFileMode);
  files_.CloseAll();
  files_.CloseAll();  // nothing open: nothing to do
  EXPECT_EQ(FailureOf([&] { files_.AtEnd(2); }), kBadFileNameOrNumber);
}

TEST_F(TextFilesTest, MissingFileAndBadNames) {
  EXPECT_EQ(FailureOf([&] { files_.OpenForReading("kep-enu.txt", 2); }), kFileNotFound);
  EXPECT_EQ(last_.Report(), "File not found (error 53) opening kep-enu.txt");
  for (const char* bad : {"a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b", "a]b",
                          "a|b", "a\"b", "ab:c", "a*b", "a?b", "a\tb", ""}) {
    EXPECT_EQ(FailureOf([&] { files_.OpenForReading(bad, 2); }), kBadFileName) << bad;
  }
  fs_.Put("C:x", "");
  EXPECT_EQ(FailureOf([&] { files_.OpenForReading("C:x", 2); }), 0);
}

TEST_F(TextFilesTest, NamesAreMatchedWithoutRegardToCase) {
  fs_.Put("Kep-Enu.TXT", "upper");
  fs_.Put("kep-enu.TXT", "lower");
  files_.OpenForReading("KEP-ENU.txt", 2);  // the first in byte order
  EXPECT_EQ(Next(2), "upper");
  fs_.Put("KEP-ENU.txt", "exact");
  files_.OpenForReading("KEP-ENU.txt", 3);  // the exact name first
  EXPECT_EQ(Next(3), "exact");
}

TEST_F(TextFilesTest, CreatedFilesBearUpperCaseNamesAndVariantsAreReplaced) {
  files_.OpenForWriting("kep-enu.Lst", 1);
  files_.WriteLine(1, "one");
  files_.CloseAll();
  EXPECT_EQ(fs_.ListNames(), std::vector<std::string>{"KEP-ENU.LST"});
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"), "one\r\n");

  // Another run, in a folder that holds a case variant.
  fs_.files.clear();
  fs_.Put("kep-enu.lst", "old content that is longer");
  TextFiles next_run(fs_);
  next_run.OpenForWriting("kep-enu.Lst", 1);
  next_run.WriteLine(1, "new");
  next_run.CloseAll();
  EXPECT_EQ(fs_.ListNames(), std::vector<std::string>{"kep-enu.lst"});
  EXPECT_EQ(fs_.Get("kep-enu.lst"), "new\r\n");
}

TEST_F(TextFilesTest, WritingCutsTheOldContentEvenWithNothingWritten) {
  fs_.Put("L", "old");
  files_.OpenForWriting("L", 1);
  files_.CloseAll();
  EXPECT_EQ(fs_.Get("L"), "");
}

// A replaced file holds the new lines alone, whatever it held and however
// much of them the disk took: not a byte of what it held is left.
TEST_F(TextFilesTest, AReplacedFileHoldsOnlyTheNewLines) {
  constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  const struct {
    const char* before;
    std::size_t disk_limit;
    const char* after;
  } cases[] = {
      {"", kNoLimit, "first\r\nsecond line\r\n"},
      {"old", kNoLimit, "first\r\nsecond line\r\n"},
      {"a text the file held, longer than the new lines\r\n", kNoLimit, "first\r\nsecond line\r\n"},
      {"old", 0, ""},           // nothing fits
      {"old", 10, "first\r\n"},  // the part of a line is taken back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.before << "\" with room for " << c.disk_limit);
    MemoryFileSystem fs;
    fs.Put("L", c.before);
    fs.disk_limit = c.disk_limit;
    TextFiles files(fs);
    files.OpenForWriting("L", 1);
    files.WriteLine(1, "first");
    files.WriteLine(1, "second line");
    const int failure = FailureOf([&] { files.CloseAll(); });
    EXPECT_EQ(failure, c.disk_limit == kNoLimit ? 0 : kDiskFull);
    EXPECT_EQ(fs.Get("L"), c.after);
  }
}

// A replaced file that could not be cut keeps what it held: the lines of
// the flush that failed are not written over it at the close.
TEST_F(TextFilesTest, AFileThatCouldNotBeCutKeepsWhatItHeld) {
  const std::string held(TextFiles::kWriteBuffer * 2, 'o');
  fs_.Put("L", held);
  fs_.on_truncate = [] { return kPathFileAccessError; };
  files_.OpenForWriting("L", 1);
  EXPECT_EQ(FailureOf([&] {
              for (std::size_t i = 0; i < TextFiles::kWriteBuffer; ++i) {
                files_.WriteLine(1, "a new line");
              }
            }),
            kPathFileAccessError);
  EXPECT_EQ(last_.Report(), "Path/File access error (error 75) writing L");
  EXPECT_EQ(FailureOf([&] { files_.CloseAll(); }), 0);
  const std::string now = fs_.Get("L");
  EXPECT_TRUE(now == held) << now.size() << " bytes, beginning \"" << now.substr(0, 16) << '"';
}

TEST_F(TextFilesTest, LinesAreWrittenUnchangedWithCrLf) {
  const std::string odd("\xff\x00\r\n\x1A x ", 7);
  files_.OpenForWriting("L", 1);
  files_.WriteLine(1, odd);
  files_.WriteLine(1, std::string(100000, 'y'));  // never broken
  files_.WriteLine(1, "");
  files_.CloseAll();
  EXPECT_EQ(fs_.Get("L"), odd + "\r\n" + std::string(100000, 'y') + "\r\n\r\n");
}

TEST_F(TextFilesTest, AppendingStartsAtACtrlZAmongTheLast128Bytes) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "X\r\n"},
      {"abc\r\n", "abc\r\nX\r\n"},
      {"abc\x1A" "defgh", "abcX\r\nfgh"},     // overwritten as far as it reaches
      {"ab\x1A" "c\x1A", "abX\r\n"},          // the first Ctrl-Z
      {"\x1A" + std::string(128, 'z'), "\x1A" + std::string(128, 'z') + "X\r\n"},
      {"\x1A" + std::string(127, 'z'), "X\r\n" + std::string(125, 'z')},
  };
  for (const Case& c : cases) {
    fs_.Put("L", c.before);
    files_.OpenForAppending("L", 1);
    files_.WriteLine(1, "X");
    files_.CloseAll();
    EXPECT_EQ(fs_.Get("L"), c.after) << c.before.size();
  }
}

// The folder is listed once a run, whatever is looked up in it; what the
// run makes and removes is seen in that listing.
TEST_F(TextFilesTest, TheFolderIsListedOnceARun) {
  fs_.Put("KEP-ENU.TXT", "a\r\n");
  fs_.Put("Dirlist", "x\r\n");
  int listings = 0;
  fs_.on_list = [&] { ++listings; };
  for (int pass = 0; pass < 4; ++pass) {
    files_.OpenForReading("kep-enu.txt", 2);
    if (pass == 0) {
      files_.OpenForWriting("kep-enu.Lst", 1);
    } else {
      files_.OpenForAppending("kep-enu.Lst", 1);
    }
    files_.WriteLine(1, "line");
    files_.CloseAll();
  }
  files_.DeleteFiles("DIRLIST");
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(fs_.ListNames(), (std::vector<std::string>{"KEP-ENU.LST", "KEP-ENU.TXT"}));
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"), "line\r\nline\r\nline\r\nline\r\n");
  EXPECT_EQ(FailureOf([&] { files_.DeleteFiles("DIRLIST"); }), kFileNotFound);
}

// A listing taken beside from the start is the run's one listing: what the
// run made and removed while it was being taken is seen in it. Its failure
// is raised where the listing is first needed, and the next need lists
// again.
TEST_F(TextFilesTest, AListingTakenBesideSeesWhatTheRunDidMeanwhile) {
  fs_.lists_beside = true;
  fs_.Put("DIRLIST", "x\r\n");
  fs_.Put("dirlist.old", "y\r\n");
  fs_.Put("DIRLIST.NEW.kep-check-new", "left by a run that was killed");
  int listings = 0;
  fs_.on_list = [&] { ++listings; };
  files_.ListFolderBeside();
  files_.ReplaceWithLines("DIRLIST.NEW", {"a"});
  files_.DeleteFiles("DIRLIST*");
  EXPECT_TRUE(fs_.ListNames().empty());
  EXPECT_EQ(listings, 1);

  fs_.Put("DIRLIST", "x\r\n");
  fs_.failing_list_number = kPathFileAccessError;
  TextFiles again(fs_);
  again.ListFolderBeside();
  fs_.failing_list_number = 0;
  try {
    again.DeleteFiles("DIRLIST");
    ADD_FAILURE() << "the listing's failure was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), kPathFileAccessError);
    EXPECT_EQ(failure.action(), "listing");
  }
  again.DeleteFiles("DIRLIST");
  EXPECT_TRUE(fs_.ListNames().empty());
}

// The upper-cased variant, where it exists, is the first in byte order and
// is found without a listing; the others are found in the listing.
TEST_F(TextFilesTest, TheUpperCasedVariantIsFoundWithoutAListing) {
  fs_.Put("kEP-ENU.TXT", "lower\r\n");
  fs_.Put("KEP-ENU.TXT", "upper\r\n");
  fs_.Put("Dirlist", "b\r\n");
  fs_.Put("dIRLIST", "c\r\n");
  int listings = 0;
  fs_.on_list = [&] { ++listings; };
  files_.OpenForReading("kep-enu.txt", 2);
  EXPECT_EQ(files_.NameOf(2), "KEP-ENU.TXT");
  EXPECT_EQ(listings, 0);
  files_.OpenForReading("dirlist", 3);
  EXPECT_EQ(files_.NameOf(3), "Dirlist");
  EXPECT_EQ(listings, 1);
}

TEST_F(TextFilesTest, DeleteFilesMatchesWithoutRegardToCase) {
  fs_.Put("DIRLIST", "");
  fs_.Put("dirlist", "");
  fs_.Put("DIRLIST.TXT", "");
  fs_.Put("DIRLISTS", "");
  files_.DeleteFiles("DIRLIST");
  EXPECT_EQ(fs_.ListNames(), (std::vector<std::string>{"DIRLIST.TXT", "DIRLISTS"}));
  EXPECT_EQ(FailureOf([&] { files_.DeleteFiles("DIRLIST"); }), kFileNotFound);
  files_.DeleteFiles("dir*");
  EXPECT_TRUE(fs_.ListNames().empty());
}

TEST(MatchesPatternTest, Wildcards) {
  EXPECT_TRUE(MatchesPattern("DIRLIST", "dirList"));
  EXPECT_FALSE(MatchesPattern("DIRLIST", "DIRLIST.BAK"));
  EXPECT_TRUE(MatchesPattern("*.bmp", "S_MAIN.BMP"));
  EXPECT_TRUE(MatchesPattern("s_?ain*", "s_main.bmp"));
  EXPECT_FALSE(MatchesPattern("s_?ain", "s_ain"));
  EXPECT_TRUE(MatchesPattern("*a*b*", "xxaxxbxx"));
  EXPECT_FALSE(MatchesPattern("*a*b", "xxbxxa"));
}

TEST_F(TextFilesTest, DiskFullIsRaisedAtTheFlushWithTheFileName) {
  fs_.disk_limit = 10;
  fs_.Put("in", "x");
  files_.OpenForReading("in", 2);
  files_.OpenForWriting("kep-enu.Lst", 1);
  files_.WriteLine(1, "a line longer than ten bytes");
  EXPECT_EQ(FailureOf([&] { files_.CloseAll(); }), kDiskFull);
  EXPECT_EQ(last_.Report(), "Disk full (error 61) writing KEP-ENU.LST");
  // Every channel was closed all the same.
  EXPECT_EQ(FailureOf([&] { files_.AtEnd(2); }), kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([&] { files_.CloseAll(); }), 0);
}

// What the file system tells only at the close is reported as such.
TEST_F(TextFilesTest, ACloseThatFailsNamesTheFileAndTheClosing) {
  fs_.failing_close_number = kDiskFull;
  files_.OpenForWriting("kep-enu.Lst", 1);
  files_.WriteLine(1, "a line");
  EXPECT_EQ(FailureOf([&] { files_.CloseAll(); }), kDiskFull);
  EXPECT_EQ(last_.Report(), "Disk full (error 61) closing KEP-ENU.LST");
  EXPECT_EQ(fs_.Get("KEP-ENU.LST"), "a line\r\n");
}

TEST_F(TextFilesTest, ReadFailuresNameTheFile) {
  fs_.Put("kep-enu.txt", "x");
  fs_.failing_read_name = "kep-enu.txt";
  fs_.failing_read_number = kPathFileAccessError;
  files_.OpenForReading("kep-enu.txt", 2);
  EXPECT_EQ(FailureOf([&] { files_.AtEnd(2); }), kPathFileAccessError);
  EXPECT_EQ(last_.file(), "kep-enu.txt");
}

TEST_F(TextFilesTest, AnOverlongItemIsReportedWithWhereItStarts) {
  fs_.Put("kep-enu.txt", "a\r\nb\rc\n\r\nd,\"" + std::string(40000, 'x'));
  files_.OpenForReading("kep-enu.txt", 2);
  for (const char* item : {"a", "b", "c\nd"}) EXPECT_EQ(Next(2), item);
  EXPECT_EQ(FailureOf([&] { Next(2); }), kIllegalFunctionCall);
  EXPECT_EQ(last_.Report(),
            "Illegal function call (error 5) reading kep-enu.txt: the item that "
            "starts at line 5 (byte 12) is longer than 32767 bytes");
}

}  // namespace
}  // namespace kep
