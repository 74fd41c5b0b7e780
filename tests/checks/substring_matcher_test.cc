#include "checks/substring_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/text.h"

namespace kep {
namespace {

TEST(SubstringMatcherTest, OverlappingAndNestedPatterns) {
  std::vector<std::string_view> patterns{"he", "she", "his", "hers", "e", "x"};
  SubstringMatcher matcher(patterns, false);
  matcher.Scan("ushers");
  const bool expected[] = {true, true, false, true, true, false};
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    EXPECT_EQ(matcher.Occurred(i), expected[i]) << patterns[i];
  }
  matcher.Scan("his");  // what occurred stays noted
  EXPECT_TRUE(matcher.Occurred(2));
  EXPECT_TRUE(matcher.Occurred(0));
}

TEST(SubstringMatcherTest, FoldsAsciiCaseOnly) {
  std::vector<std::string_view> patterns{"s_Main", "\xe9t\xe9", "\xc9T\xc9"};
  SubstringMatcher matcher(patterns, true);
  matcher.Scan("S_MAIN.BMP \xe9T\xe9");
  EXPECT_TRUE(matcher.Occurred(0));
  EXPECT_TRUE(matcher.Occurred(1));   // the ASCII letter folds
  EXPECT_FALSE(matcher.Occurred(2));  // bytes above 0x7F keep their case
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
      SubstringMatcher matcher(patterns, fold, limit);
      for (const std::string& text : texts) matcher.Scan(text);
      for (std::size_t i = 0; i < owned.size(); ++i) {
        bool found = false;
        for (const std::string& text : texts) {
          const auto at = fold ? Upper(text).find(Upper(owned[i])) : text.find(owned[i]);
          found = found || at != std::string::npos;
        }
        ASSERT_EQ(matcher.Occurred(i), found)
            << owned[i] << " in " << texts[0] << "/" << texts[1] << " fold " << fold
            << " limit " << limit;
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
    SubstringMatcher matcher(patterns, false, limit);
    // All but the first byte of the first, and the first byte after them.
    std::string text = all;
    text.front() = 'x';
    text += all.front();
    matcher.Scan(text);
    EXPECT_FALSE(matcher.Occurred(0)) << limit;
    EXPECT_FALSE(matcher.Occurred(1)) << limit;
    EXPECT_TRUE(matcher.Occurred(2)) << limit;
    matcher.Scan(reversed);
    EXPECT_TRUE(matcher.Occurred(1)) << limit;
  }
}

}  // namespace
}  // namespace kep
