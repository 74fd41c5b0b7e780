#include "checks/passes.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace kep {
namespace {

using Lines = std::vector<std::string>;

class RecordedConsole : public ConsoleLines {
 public:
  void ShowLine(std::string_view text) override { lines.emplace_back(text); }
  Lines lines;
};

Lines SplitCrLf(const std::string& bytes) {
  Lines lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Feeds items to a pass and gives the lines it wrote to the listing.
class PassTest : public ::testing::Test {
 protected:
  template <typename P, typename... Args>
  Lines Run(const Lines& items, Args&&... args) {
    listing_.OpenToAppend();
    P pass(listing_, std::forward<Args>(args)...);
    for (const std::string& item : items) pass.Item(item);
    pass.AfterLast();
    files_.CloseAll();
    return SplitCrLf(fs_.Get("KEP-ENU.LST"));
  }

  MemoryFileSystem fs_;
  TextFiles files_{fs_};
  Listing listing_{files_};
  RecordedConsole console_;
};

TEST_F(PassTest, RemarksComeWithTheItemBefore) {
  EXPECT_EQ(Run<RemarkPass>({"??? first", "b", "c ???", "????", "?? no"}),
            (Lines{"", "??? first", "b", "c ???", "c ???", "????"}));
}

TEST_F(PassTest, RemarksOfNothing) { EXPECT_EQ(Run<RemarkPass>({"a", "??"}), Lines{}); }

TEST_F(PassTest, BitmapItemKinds) {
  const Text directory = "S_MAIN BMP S_HELP.BMP m_x ";
  EXPECT_EQ(Run<BitmapPass>({"@s_main", "@intro", "#m_main", "#main", "#", "@",
                             "@;", "@;s_help;s_new;", "@s_a;s_b;", "@;;s_c;",
                             "@;s_d;s_e", "@;s_f;  ", "x@s_g", "", "@s_main",
                             "@intro", "@s_ma", "#m_a;b"},
                            directory),
            (Lines{
                "Screen File expected after a @  : and not intro",
                "Menu File expected after a #  : and not main",
                "Menu File expected after a #  : and not ",
                "Screen File expected after a @  : and not ",
                "Screen File expected after a @  : and not _a",
                "Screen File expected after a @  : and not ",
                "Screen File expected after a @  : and not intro",
                " 1 : s_main",
                " 2 : intro <-- File not Found ",
                " 3 : s_help",
                " 4 : s_new <-- File not Found ",
                " 5 : _a <-- File not Found ",
                " 6 : s_b <-- File not Found ",
                " 7 : s_c <-- File not Found ",
                " 8 : s_d <-- File not Found ",
                " 9 : s_e <-- File not Found ",
                " 10 : s_f <-- File not Found ",
            }));
}

TEST_F(PassTest, BitmapWithoutScreenNamesWritesOnlyMenuErrors) {
  EXPECT_EQ(Run<BitmapPass>({"a", "#x"}, Text(" ")),
            Lines{"Menu File expected after a #  : and not x"});
}

TEST_F(PassTest, QuotesAreNumberedByItemsWithEmptyItemsTwice) {
  EXPECT_EQ(Run<QuotePass>({"no quote", "", "a \"b"}, console_),
            (Lines{"Line  4 = a \"b", "Total Errors Found:  1"}));
  EXPECT_EQ(console_.lines, Lines{"Total Errors Found:  1"});
}

TEST_F(PassTest, QuoteCountsDecideTheEntry) {
  EXPECT_EQ(Run<QuotePass>({"none", "one \" inside", "\"first", "two \"a\"",
                            "three \"a\"b\"", "four \"\"\"\""},
                           console_),
            (Lines{"Line  2 = one \" inside", "Line  3 : \"first",
                   "Line  5 : three \"a\"b\"", "Line  6 : four \"\"\"\"",
                   "Total Errors Found:  4"}));
}

TEST_F(PassTest, QuotesOfNothing) {
  EXPECT_EQ(Run<QuotePass>({"a", "b"}, console_), Lines{"No Errors Found !"});
  EXPECT_EQ(console_.lines, Lines{"No Errors Found !"});
}

TEST_F(PassTest, MenusWithFewerThanSevenSeparators) {
  const std::string seven = std::string("$").append(7, ';');
  const std::string six = std::string("$").append(6, ';');
  EXPECT_EQ(Run<MenuPass>({"$a;b;c;d;e;f;g;h", seven, six, "$", "$a;b", "x$;",
                           std::string("$").append(10, ';'), ""},
                          console_),
            (Lines{six, "$", "$a;b", "Total Errors Found:  3",
                   " ------ End of List ------"}));
  EXPECT_EQ(console_.lines, Lines{"Total Errors Found:  3"});
}

TEST_F(PassTest, MenusOfNothing) {
  EXPECT_EQ(Run<MenuPass>({"a"}, console_),
            (Lines{"No Errors Found !", " ------ End of List ------"}));
}

}  // namespace
}  // namespace kep
