#include "checks/screen_names.h"

#include <gtest/gtest.h>

namespace kep {
namespace {

using Entries = std::vector<std::pair<std::string, bool>>;

Entries ReportOf(std::initializer_list<const char*> offered, const char* directory) {
  ScreenNames names;
  for (const char* name : offered) names.Offer(name);
  Entries entries;
  for (const auto& entry : names.Report(directory)) entries.emplace_back(entry.name, entry.found);
  return entries;
}

TEST(ScreenNamesTest, ASubstringOfTheListIsNotAdded) {
  EXPECT_EQ(ReportOf({"s_abc", "s_ab", "s_abc", "bc"}, "x"),
            (Entries{{"s_abc", false}}));
  EXPECT_EQ(ReportOf({"s_ab", "s_abc"}, "x"), (Entries{{"s_ab", false}, {"s_abc", false}}));
  EXPECT_EQ(ReportOf({"", "s_a"}, "x"), (Entries{{"s_a", false}}));
  // Case matters in the list, not in the directory.
  EXPECT_EQ(ReportOf({"S_A", "s_a"}, "S_A BMP "), (Entries{{"S_A", true}, {"s_a", true}}));
}

TEST(ScreenNamesTest, TheDirectoryLookupIsASubstringTest) {
  EXPECT_EQ(ReportOf({"s_intro", "s_help", "BMP s_"}, "S_INTRO2 BMP s_x "),
            (Entries{{"s_intro", true}, {"s_help", false}, {"BMP s_", true}}));
}

}  // namespace
}  // namespace kep
