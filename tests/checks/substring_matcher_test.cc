#include "checks/substring_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
    SubstringMatcher matcher(patterns, false);
    for (const std::string& text : texts) matcher.Scan(text);
    for (std::size_t i = 0; i < owned.size(); ++i) {
      bool found = false;
      for (const std::string& text : texts) found = found || text.find(owned[i]) != std::string::npos;
      ASSERT_EQ(matcher.Occurred(i), found) << owned[i] << " in " << texts[0] << "/" << texts[1];
    }
  }
}

}  // namespace
}  // namespace kep
