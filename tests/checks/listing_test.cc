/*
 * Compares the listing's text byte for byte, odd blanks and wording included. The line builders
 * are called alone with fixed values. A whole listing then goes through Listing and TextFiles into
 * a file system in memory, closed after its first frame and opened again to append a second.
 */
#include "checks/listing.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace kep {
namespace {

TEST(ListingTest, HeaderLine) {
  EXPECT_EQ(HeaderLine(CivilTime{2026, 3, 7, 9, 5, 0}),
            "KEP-ENU.LST Check file.      Date: 03-07-2026 Time: 09:05:00");
  EXPECT_EQ(HeaderLine(CivilTime{1999, 12, 31, 23, 59, 59}),
            "KEP-ENU.LST Check file.      Date: 12-31-1999 Time: 23:59:59");
}

TEST(ListingTest, LineForms) {
  EXPECT_EQ(ScreenPrefixError("intro"), "Screen File expected after a @  : and not intro");
  EXPECT_EQ(ScreenPrefixError(""), "Screen File expected after a @  : and not ");
  EXPECT_EQ(MenuPrefixError("main"), "Menu File expected after a #  : and not main");
  EXPECT_EQ(NameEntry(1, "s_main", true), " 1 : s_main");
  EXPECT_EQ(NameEntry(2, "intro", false), " 2 : intro <-- File not Found ");
  EXPECT_EQ(UnpairedEntry(12, "Title \"Main"), "Line  12 = Title \"Main");
  EXPECT_EQ(ExcessEntry(7, "a\"b\"c\""), "Line  7 : a\"b\"c\"");
  // One blank goes before the number whatever its width, so 3 and 40000 both come after two
  // blanks; zero gets a sentence of its own.
  EXPECT_EQ(ErrorSummary(0), "No Errors Found !");
  EXPECT_EQ(ErrorSummary(3), "Total Errors Found:  3");
  EXPECT_EQ(ErrorSummary(40000), "Total Errors Found:  40000");
}

TEST(ListingTest, NewListingThenAppendedSections) {
  MemoryFileSystem fs;
  // Longer than all that is written after it, so that only a listing cut
  // at its first write comes out right.
  std::string earlier;
  // Forty bytes a line make 800, against 330 for the new listing, so leftovers would show at its
  // end.
  for (int i = 0; i < 20; ++i) earlier += "an earlier run's listing, line by line\r\n";
  fs.Put("KEP-ENU.LST", earlier);
  TextFiles files(fs);
  Listing listing(files);
  listing.OpenNew(CivilTime{2026, 12, 22, 10, 0, 0});
  listing.WriteFrame("Listing the ??? remarks.");
  files.CloseAll();
  // Appending adds no header: the expected text has one, and two banners meet where the frames
  // join.
  listing.OpenToAppend();
  listing.WriteFrame("Checking for unregular Quote's. ");
  files.CloseAll();
  const std::string banner(50, '-');
  EXPECT_EQ(fs.Get("KEP-ENU.LST"),
            "KEP-ENU.LST Check file.      Date: 12-22-2026 Time: 10:00:00\r\n" +
                banner + "\r\nListing the ??? remarks.\r\n" + banner + "\r\n" +
                banner + "\r\nChecking for unregular Quote's. \r\n" + banner + "\r\n");
}

}  // namespace
}  // namespace kep
