#include "checks/name_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/text.h"

namespace kep {
namespace {

TEST(NameTableTest, NamesDifferingInCaseAreDistinct) {
  NameTable table;
  EXPECT_EQ(table.Insert("s_a"), std::make_pair(0u, true));
  EXPECT_EQ(table.Insert("S_A"), std::make_pair(1u, true));
  EXPECT_EQ(table.Insert("s_a"), std::make_pair(0u, false));
  EXPECT_EQ(table[1], "S_A");
}

TEST(NameTableTest, FindsEveryNameWithTheSameLettersAndOnlyThose) {
  // Every byte, in every place of an eight-byte word, before and after the
  // bytes kept in the table's slots: only 'a' to 'z' and 'A' to 'Z' pair
  // up ('@' and '`', '[' and '{', 0xC1 and 0xE1 do not).
  std::set<std::string> distinct;
  for (const std::size_t place : {0, 1, 7, 8, 19, 20, 27, 29}) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string name(place == 0 ? 1 : 30, 'q');
      name[place] = static_cast<char>(byte);
      distinct.insert(name);
    }
  }
  const std::vector<std::string> names(distinct.begin(), distinct.end());
  NameTable table;
  for (const std::string& name : names) ASSERT_TRUE(table.Insert(name).second);
  for (const std::string& word : names) {
    std::set<std::uint32_t> expected, found;
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      if (Upper(names[i]) == Upper(word)) expected.insert(i);
    }
    table.ForEachSameLetters(word, [&](std::uint32_t number) { found.insert(number); });
    ASSERT_EQ(found, expected) << Upper(word);
  }
}

}  // namespace
}  // namespace kep
