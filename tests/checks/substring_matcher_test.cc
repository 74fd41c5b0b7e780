#include "checks/substring_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "text/text.h"

namespace kep {
namespace {

TEST(SubstringMatcherTest, OverlappingAndNestedPatterns) {
  std::vector<std::string_view> patterns{"he", "she", "his", "hers", "e", "x"};
  const SubstringMatcher matcher(patterns, false);
  SubstringMatcher::Hits hits(matcher);
  matcher.Scan("ushers", 0, hits);
  const bool expected[] = {true, true, false, true, true, false};
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    EXPECT_EQ(hits.Occurred(i), expected[i]) << patterns[i];
  }
  EXPECT_EQ(hits.FirstEnd(0), 4u);  // "he" in "ushers", first ending after its 'e'
  matcher.Scan("his", 10, hits);  // what occurred stays noted, where it first did
  EXPECT_TRUE(hits.Occurred(2));
  EXPECT_EQ(hits.FirstEnd(2), 13u);
  EXPECT_EQ(hits.FirstEnd(0), 4u);
}

TEST(SubstringMatcherTest, FoldsAsciiCaseOnly) {
  std::vector<std::string_view> patterns{"s_Main", "\xe9t\xe9", "\xc9T\xc9"};
  const SubstringMatcher matcher(patterns, true);
  SubstringMatcher::Hits hits(matcher);
  matcher.Scan("S_MAIN.BMP \xe9T\xe9", 0, hits);
  EXPECT_TRUE(hits.Occurred(0));
  EXPECT_TRUE(hits.Occurred(1));   // the ASCII letter folds
  EXPECT_FALSE(hits.Occurred(2));  // bytes above 0x7F keep their case
}

TEST(SubstringMatcherTest, AgreesWithFindOnRandomTexts) {
  // Both ways of taking a step: the table of next states, and the failure
  // links where the table would be larger than its limit (none allowed, or
  // about half the trie's states).
  for (const std::size_t limit : {SubstringMatcher::kTableLimit, std::size_t{0}, std::size_t{64}}) {
    std::mt19937 rng(7);
    auto word = [&](int max) {
      std::string w;
      int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(max));
      for (int i = 0; i < n; ++i) w += "abcA"[rng() % 4];
      return w;
    };
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::string> owned;
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) owned.push_back(word(4));
      std::vector<std::string_view> patterns(owned.begin(), owned.end());
      std::vector<std::string> texts{word(12), word(12)};
      const bool fold = round % 2 == 1;
      const SubstringMatcher matcher(patterns, fold, limit);
      // The texts one after the other into one hits, as parts of one text
      // (the second at offset 100); the later part first; both at once;
      // and each into hits of its own.
      SubstringMatcher::Hits both(matcher), later_first(matcher), at_once(matcher), first(matcher),
          second(matcher);
      matcher.Scan(texts[0], 0, both);
      matcher.Scan(texts[1], 100, both);
      matcher.Scan(texts[1], 100, later_first);
      matcher.Scan(texts[0], 0, later_first);
      matcher.ScanTwo(texts[0], 0, texts[1], 100, at_once);
      matcher.Scan(texts[0], 0, first);
      matcher.Scan(texts[1], 100, second);
      for (std::size_t i = 0; i < owned.size(); ++i) {
        std::size_t end = SubstringMatcher::Hits::kNever;
        for (std::size_t t : {1, 0}) {
          const auto at = fold ? Upper(texts[t]).find(Upper(owned[i])) : texts[t].find(owned[i]);
          if (at != std::string::npos) end = 100 * t + at + owned[i].size();
        }
        ASSERT_EQ(both.FirstEnd(i), end)
            << owned[i] << " in " << texts[0] << "/" << texts[1] << " fold " << fold
            << " limit " << limit;
        ASSERT_EQ(later_first.FirstEnd(i), end) << owned[i] << " in " << texts[1] << " then " << texts[0];
        ASSERT_EQ(at_once.FirstEnd(i), end) << owned[i] << " in " << texts[0] << " with " << texts[1];
        ASSERT_EQ(std::min(first.FirstEnd(i), second.FirstEnd(i)), end) << owned[i];
      }
    }
  }
}

TEST(SubstringMatcherTest, EveryByteCanBeInAPattern) {
  // 256 byte classes and the one of the bytes in no pattern.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string reversed(all.rbegin(), all.rend());
  for (const std::size_t limit : {SubstringMatcher::kTableLimit, std::size_t{0}}) {
    std::vector<std::string_view> patterns{all, reversed, std::string_view(all).substr(250)};
    const SubstringMatcher matcher(patterns, false, limit);
    SubstringMatcher::Hits hits(matcher);
    // All but the first byte of the first, and the first byte after them.
    std::string text = all;
    text.front() = 'x';
    text += all.front();
    matcher.Scan(text, 0, hits);
    EXPECT_FALSE(hits.Occurred(0)) << limit;
    EXPECT_FALSE(hits.Occurred(1)) << limit;
    EXPECT_TRUE(hits.Occurred(2)) << limit;
    matcher.Scan(reversed, 0, hits);
    EXPECT_TRUE(hits.Occurred(1)) << limit;
  }
}

}  // namespace
}  // namespace kep
