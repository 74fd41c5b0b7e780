/*
 * Checks the edge cases of the text functions and the wording of failure reports. Positions count
 * from 1, and a search returns 0 when nothing is found. Bad arguments make a function throw a
 * Failure, which FailureOf turns into its number so that a test can compare it. Most tests use
 * fixed inputs, while one compares two forms of FindFrom on generated texts.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/failure.h"

namespace kep {
namespace {

// Returns 0 when the call ends normally, so a missing failure shows up as a mismatch. Exceptions
// of other types pass through and fail the test.
int FailureOf(auto&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

TEST(FindFromTest, EdgeResults) {
  struct Case {
    Pos start;
    const char* text;
    const char* pattern;
    Pos expected;
  } cases[] = {
      {4, "abc", "c", 0},      // past the end
      {3, "abc", "", 3},       // empty pattern at the last position
      {4, "abc", "", 0},       // empty pattern past the end
      {1, "", "", 0},          // nothing is found in an empty text
      {1, "", "a", 0},
      {1, "abc", "", 1},
      {1, "abcabc", "bc", 2},
      {3, "abcabc", "bc", 5},
      {5, "abcabc", "bc", 5},
      {6, "abcabc", "bc", 0},  // the pattern is longer than what remains
      {1, "ABC", "b", 0},      // letter case matters
      {1, "a\0b", "b", 0},     // (C string: the text is "a")
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFrom(c.start, c.text, c.pattern), c.expected)
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
  // The explicit lengths keep the zero bytes, which would otherwise end the C strings. The match
  // lies at the start position itself, so 2 is returned.
  EXPECT_EQ(FindFrom(2, std::string("a\0b\0", 4), std::string("\0", 1)), 2);
  EXPECT_EQ(Find("", ""), 0);
  EXPECT_EQ(Find("x", ""), 1);
}

// The search for one byte against the search for a pattern of that byte,
// from every start, on texts of many lengths.
TEST(FindFromTest, OneByteFindsAsAPatternOfIt) {
  // The fixed seed repeats the same texts on each run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  for (const char wanted : {'"', '?', '\0', '\x80', '\xff'}) {
    // The first entry differs from the wanted byte only in its lowest bit, for example '#' for
    // '"'.
    const char near[] = {static_cast<char>(wanted ^ 1), 'a', wanted};
    for (std::size_t size = 0; size <= 40; ++size) {
      for (int round = 0; round < 10; ++round) {
        std::string text(size, 'a');
        // Rounds 0, 4 and 8 may draw the wanted byte anywhere; the others draw only the first two
        // entries.
        for (char& c : text) c = near[random() % (round % 4 == 0 ? 3 : 2)];
        // Odd rounds plant one wanted byte, so rounds 2 and 6 have none and cover the not-found
        // result. The size test avoids a remainder by zero.
        if (size > 0 && round % 2 == 1) text[random() % size] = wanted;
        const std::string_view view(text);
        for (Pos start = 1; start <= static_cast<Pos>(size) + 1; ++start) {
          ASSERT_EQ(FindFrom(start, view, wanted), FindFrom(start, view, std::string_view(&wanted, 1)))
              << size << " " << round << " " << start;
        }
      }
    }
  }
}

TEST(FindFromTest, StartOfZeroOrLessFails) {
  EXPECT_EQ(FailureOf([] { FindFrom(0, "abc", "a"); }), kIllegalFunctionCall);
  // A bad start fails even on an empty text, where a start of 1 gives 0.
  EXPECT_EQ(FailureOf([] { FindFrom(-1, "", ""); }), kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { FindFrom(0, "abc", 'a'); }), kIllegalFunctionCall);
}

TEST(SubstringTest, EdgeResults) {
  EXPECT_EQ(Substring("abcdef", 7, 32767), "");
  EXPECT_EQ(Substring("abcdef", 5, 10), "ef");
  EXPECT_EQ(Substring("abcdef", 2, 0), "");
  EXPECT_EQ(Substring("abcdef", 1, 6), "abcdef");
  EXPECT_EQ(Substring("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Substring("", 1, 1), "");
  EXPECT_EQ(FailureOf([] { Substring("abc", 1, -1); }), kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { Substring("abc", 0, 1); }), kIllegalFunctionCall);
  // The count is tested first.
  EXPECT_EQ(FailureOf([] { Substring("", 0, -1); }), kIllegalFunctionCall);
}

TEST(TrimRightTest, BlanksOnly) {
  EXPECT_EQ(TrimRight("ab  "), "ab");
  EXPECT_EQ(TrimRight("  ab"), "  ab");
  // The tab ends the trimming, so the blank before it stays.
  EXPECT_EQ(TrimRight("ab \t"), "ab \t");
  EXPECT_EQ(TrimRight(std::string("ab\0", 3)), std::string("ab\0", 3));
  EXPECT_EQ(TrimRight("    "), "");
  EXPECT_EQ(TrimRight(""), "");
}

TEST(UpperTest, AsciiLettersOnly) {
  EXPECT_EQ(Upper("s_Intro-2.bmp"), "S_INTRO-2.BMP");
  // The punctuation borders the ASCII letter ranges: '`' and '{' enclose a to z, and '@' precedes
  // A.
  EXPECT_EQ(Upper("\xe4\xe9\xff{}`@"), "\xe4\xe9\xff{}`@");
}

TEST(NumberTextTest, SignPositionAndDigits) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(5), " 5");
  EXPECT_EQ(NumberText(32767), " 32767");
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(NumberText(-32768), "-32768");
  EXPECT_EQ(NumberText(32768), " 32768");
  // This value has no positive counterpart in 64 bits, so negating it to get the digits would
  // overflow.
  EXPECT_EQ(NumberText(INT64_MIN), "-9223372036854775808");
}

TEST(RepeatTest, ResultsAndFailures) {
  EXPECT_EQ(Repeat(50, "-"), std::string(50, '-'));
  // Only the first character of the text is repeated.
  EXPECT_EQ(Repeat(3, "ab"), "aaa");
  EXPECT_EQ(Repeat(0, "a"), "");
  EXPECT_EQ(FailureOf([] { Repeat(-1, "a"); }), kIllegalFunctionCall);
  EXPECT_EQ(FailureOf([] { Repeat(1, ""); }), kIllegalFunctionCall);
}

TEST(FailureTest, ReportNamesMessageNumberAndFile) {
  EXPECT_EQ(Failure(kDiskFull, "writing", "KEP-ENU.LST").Report(),
            "Disk full (error 61) writing KEP-ENU.LST");
  EXPECT_EQ(Failure(kPathFileAccessError, "opening", "DIRLIST", "Is a directory").Report(),
            "Path/File access error (error 75) opening DIRLIST: Is a directory");
  // Parts that are not given leave no trailing blank or colon.
  EXPECT_EQ(Failure(kOutOfStringSpace).Report(), "Out of string space (error 14)");
}

}  // namespace
}  // namespace kep
