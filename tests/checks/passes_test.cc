/*
 * Feeds short lists of items to the remark, bitmap, quote and menu passes and compares the lines
 * they leave in the listing. The shared fixture runs a pass from its first item to AfterLast, then
 * reads the listing back from a file system in memory. The quote and menu passes also take a
 * console, recorded and compared apart, which gets just the total.
 */
#include "checks/passes.h"

#include <gtest/gtest.h>

#include "support/directory.h"
#include "support/memory_file_system.h"

namespace kep {
namespace {

using Lines = std::vector<std::string>;

class RecordedConsole : public LineSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  Lines lines;
};

// Needs CR LF after the last line too. An empty line is kept as an empty string, so "\r\na\r\n"
// gives "" and "a", while empty text gives no lines.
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
    std::int64_t place = 0;
    for (const std::string& item : items) {
      pass.Item(item, ItemPlace{place, place});
      ++place;
    }
    pass.AfterLast();
    files_.CloseAll();
    return SplitCrLf(fs_.Get("KEP-ENU.LST"));
  }

  // Declared in the order they depend on each other: members are built from the top down, and
  // files_ needs fs_ as listing_ needs files_.
  MemoryFileSystem fs_;
  TextFiles files_{fs_};
  Listing listing_{files_};
  RecordedConsole console_;
};

TEST_F(PassTest, RemarksComeWithTheItemBefore) {
  EXPECT_EQ(Run<RemarkPass>({"??? first", "b", "c ???", "????", "?? no"}),
            (Lines{"", "??? first", "b", "c ???", "c ???", "????"}));
}

TEST_F(PassTest, RemarksOfNothing) {
  EXPECT_EQ(Run<RemarkPass>({"a", "??", "?? ?", "a?b?c?", "?", std::string(40, 'x') + "??"}), Lines{});
}

// "???" after a lone '?' or two, past one block of 16 bytes or across one.
TEST_F(PassTest, RemarksAfterOtherQuestionMarks) {
  // In the third item the marks are bytes 14 to 16, counted from 0, and so cross the end of the
  // first block. In the last, a lone mark is byte 31 and the three begin at byte 33, in the next
  // block.
  const Lines items = {"a?b???", "??x???", std::string(14, 'x') + "???", std::string(17, '?'),
                       "?" + std::string(30, 'x') + "?x???"};
  Lines expected = {""};
  std::string before;
  for (const std::string& item : items) {
    expected.push_back(before);
    expected.push_back(item);
    before = item;
  }
  expected.erase(expected.begin() + 1);  // the first item has none before it
  EXPECT_EQ(Run<RemarkPass>(items), expected);
}

// One row per kind of bitmap item: the items of a file, and the lines the
// pass writes for them (prefix errors first, then the name report).
TEST_F(PassTest, BitmapItemKinds) {
  const Directory directory = DirectoryOf("S_MAIN BMP S_HELP.BMP m_x ");
  const std::string screen = "Screen File expected after a @  : and not ";
  const std::string menu = "Menu File expected after a #  : and not ";
  struct Row {
    const char* what;
    Lines items;
    Lines lines;
  };
  // With a ';' in the item, the byte after '@' is skipped and names are split at ';', so
  // "@s_a;s_b;" gives "_a" and "s_b". The prefix is matched by case but the directory is not:
  // "@S_MAIN" gets an error and is still found. A name inside one already collected is dropped, as
  // s_ab is after s_abc, while the longer s_abcd is kept.
  const Row rows[] = {
      {"single name, found", {"@s_main"}, {" 1 : s_main"}},
      {"single name, no prefix, missing", {"@intro"}, {screen + "intro", " 1 : intro <-- File not Found "}},
      {"found only inside a longer entry", {"@s_ma"}, {" 1 : s_ma"}},
      {"menu name with and without m_", {"#m_main", "#main", "#"}, {menu + "main", menu}},
      {"a ';' in a menu name is part of it", {"#m_a;b"}, {}},
      {"'@' alone: empty name, not collected", {"@"}, {screen}},
      {"'@;': a list of no names", {"@;"}, {}},
      {"list", {"@;s_help;s_new;"}, {" 1 : s_help", " 2 : s_new <-- File not Found "}},
      {"the character after '@' passed over", {"@s_a;s_b;"}, {screen + "_a", " 1 : _a <-- File not Found ", " 2 : s_b <-- File not Found "}},
      {"empty first name", {"@;;s_c;"}, {screen, " 1 : s_c <-- File not Found "}},
      {"unterminated tail", {"@;s_d;s_e"}, {" 1 : s_d <-- File not Found ", " 2 : s_e <-- File not Found "}},
      {"';' then blanks ends the walk", {"@;s_f;  "}, {" 1 : s_f <-- File not Found "}},
      {"'@' not first, and an empty item", {"x@s_g", ""}, {}},
      {"repeated: one entry, an error each time", {"@intro", "@s_main", "@intro"}, {screen + "intro", screen + "intro", " 1 : intro <-- File not Found ", " 2 : s_main"}},
      {"part of a name already collected", {"@s_abc", "@s_ab", "@s_abcd"}, {" 1 : s_abc <-- File not Found ", " 2 : s_abcd <-- File not Found "}},
      {"letter case: both collected, both found", {"@S_MAIN", "@s_main"}, {screen + "S_MAIN", " 1 : S_MAIN", " 2 : s_main"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Run appends, so without this a row would also get the lines of the rows before it.
    fs_.files.clear();
    EXPECT_EQ(Run<BitmapPass>(row.items, directory), row.lines);
  }
}

TEST_F(PassTest, BitmapWithoutScreenNamesWritesOnlyMenuErrors) {
  const Directory blank = DirectoryOf(" ");
  EXPECT_EQ(Run<BitmapPass>({"a", "#x"}, blank),
            Lines{"Menu File expected after a #  : and not x"});
}

TEST_F(PassTest, QuotesAreNumberedByItemsWithEmptyItemsTwice) {
  EXPECT_EQ(Run<QuotePass>({"no quote", "", "a \"b"}, console_),
            (Lines{"Line  4 = a \"b", "Total Errors Found:  1"}));
  EXPECT_EQ(console_.lines, Lines{"Total Errors Found:  1"});
}

TEST_F(PassTest, QuoteCountsDecideTheEntry) {
  // No quotes or two write nothing. One gives the '=' form, unless it is the first character,
  // which gives the ':' form as three and four quotes do.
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
  // An item counts when it begins with '$' and has fewer than seven ';', so "x$;" and the empty
  // item write nothing. The end line goes to the listing but not to the console.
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
