#include "checks/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
  // Every byte in every place of names of 1 to 17 bytes (every length of
  // the bytes after the last eight-byte word), before and after the bytes
  // kept in the table's slots: only 'a' to 'z' and 'A' to 'Z' pair up ('@'
  // and '`', '[' and '{', 0xC1 and 0xE1 do not).
  std::set<std::string> distinct;
  for (std::size_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 20, 21, 27}) {
    for (std::size_t place = 0; place < length; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(length, 'q');
        name[place] = static_cast<char>(byte);
        distinct.insert(name);
      }
    }
  }
  const std::vector<std::string> names(distinct.begin(), distinct.end());
  std::map<std::string, std::set<std::uint32_t>> by_letters;
  NameTable table;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(table.Insert(names[i]).second);
    by_letters[Upper(names[i])].insert(i);
  }
  for (const std::string& word : names) {
    std::set<std::uint32_t> found;
    table.ForEachSameLetters(word, [&](std::uint32_t number) { found.insert(number); });
    ASSERT_EQ(found, by_letters[Upper(word)]) << Upper(word);
  }
}

// Names as long as an item may be, and longer, are told apart by their
// bytes and their lengths alike, past what a slot holds of either.
TEST(NameTableTest, LongNamesAreToldApart) {
  const std::string a(70000, 'a');
  std::string b = a;
  b.back() = 'b';
  const std::string longer = a + 'a', upper = Upper(a);
  NameTable table;
  EXPECT_EQ(table.Insert(a), std::make_pair(0u, true));
  EXPECT_EQ(table.Insert(b), std::make_pair(1u, true));
  EXPECT_EQ(table.Insert(longer), std::make_pair(2u, true));
  EXPECT_EQ(table.Insert(upper), std::make_pair(3u, true));
  EXPECT_EQ(table.Insert(b), std::make_pair(1u, false));
  std::vector<std::uint32_t> found;
  table.ForEachSameLetters(a, [&](std::uint32_t number) { found.push_back(number); });
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 3}));
}

}  // namespace
}  // namespace kep
