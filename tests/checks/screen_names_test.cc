#include "checks/screen_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include "support/directory.h"

namespace kep {
namespace {

using Entries = std::vector<std::pair<std::string, bool>>;

Entries ReportOf(std::initializer_list<const char*> offered, const char* directory) {
  ScreenNames names;
  for (const char* name : offered) names.Offer(name);
  Entries entries;
  for (const auto& entry : names.Report(DirectoryOf(directory))) entries.emplace_back(entry.name, entry.found);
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

TEST(ScreenNamesTest, ManyNamesKeepTheirOrderAndTheirFirsts) {
  // More names than a small table holds, so that offers are also taken a
  // few behind, with room for them all from the start or without: each
  // offered twice, the second time with another place.
  constexpr int kNames = 20000;
  auto name = [](int i) {
    std::string text = "n";
    text += std::to_string(i);
    text += 'x';
    return text;
  };
  std::string directory = " ";
  for (int i = 0; i < kNames; ++i) {
    if (i % 3 == 0) {
      directory += i % 2 == 0 ? Upper(name(i)) : name(i);
      directory += ".BMP ";
    }
  }
  for (const std::size_t expected : {std::size_t{0}, std::size_t{kNames}}) {
    ScreenNames names;
    names.Expect(expected);
    if (expected > 0) names.AllowThreads(4);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kNames; ++i) {
        const Finding first{Check::kMissingBitmap, ItemPlace{round * kNames + i, 0}, 0, 0, 0};
        names.Offer(name(i), &first);
      }
    }
    const auto entries = names.Report(DirectoryOf(directory));
    ASSERT_EQ(entries.size(), std::size_t{kNames});
    for (int i = 0; i < kNames; ++i) {
      EXPECT_EQ(entries[i].name, name(i));
      EXPECT_EQ(entries[i].found, i % 3 == 0) << name(i);
      EXPECT_EQ(names.FirstOf(entries[i].number).place.kept, i) << name(i) << " " << expected;
    }
  }
}

TEST(ScreenNamesTest, NamesLongerThanABatchKeepTheirBytes) {
  // On four threads the offers are gathered in batches of about a
  // mebibyte of names: these are longer, one of them in a batch begun with
  // short ones, and all are reported whole and in order.
  const auto long_name = [](char first, std::size_t size) {
    std::string text(1, first);
    for (std::size_t i = 1; i < size; ++i) text += static_cast<char>('a' + i * 7 % 26);
    return text;
  };
  const std::vector<std::string> offered = {"s_1", long_name('L', 1536 << 10), "s_2",
                                            long_name('M', 3 << 20), "s_3"};
  ScreenNames names;
  names.Expect(100000);
  names.AllowThreads(4);
  for (const std::string& name : offered) names.Offer(name);
  const auto entries = names.Report(DirectoryOf("s_2.BMP"));
  ASSERT_EQ(entries.size(), offered.size());
  for (std::size_t i = 0; i < offered.size(); ++i) {
    EXPECT_EQ(entries[i].name, offered[i]) << i;
    EXPECT_EQ(entries[i].found, i == 2) << i;
  }
}

// An entry of a file of a screen's name, in the forms dir lists them (the
// name, then blanks and the size and time; DOS's name and extension apart),
// holds it as itself; a longer name only as part of it.
TEST(ScreenNamesTest, AnEntryOfTheNameIsOneAsDirListsIt) {
  Directory directory;
  for (const char* entry : {"S_MAIN.BMP    12345 01-01-26 12:00p", "S_HELP   BMP       512 01-01-26",
                            "S_INTRO2 BMP       512 01-01-26", "s_print.bmp"}) {
    directory.Add(entry);
  }
  ScreenNames names;
  for (const char* name : {"s_main", "s_help", "s_intro", "S_PRINT", "s_gone"}) names.Offer(name);
  std::vector<std::tuple<std::string, bool, std::string>> got;
  for (const auto& entry : names.Report(directory)) got.emplace_back(entry.name, entry.found, entry.within);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, bool, std::string>>{
                     {"s_main", true, ""},
                     {"s_help", true, ""},
                     {"s_intro", true, "S_INTRO2 BMP       512 01-01-26"},
                     {"S_PRINT", true, ""},
                     {"s_gone", false, ""},
                 }));
}

TEST(ScreenNamesTest, TheDirectoryLookupIsASubstringTest) {
  EXPECT_EQ(ReportOf({"s_intro", "s_help", "BMP s_"}, "S_INTRO2 BMP s_x "),
            (Entries{{"s_intro", true}, {"s_help", false}, {"BMP s_", true}}));
}

}  // namespace
}  // namespace kep

namespace kep {
namespace {

// The rule itself, written plainly: the list as one text, searched per name;
// the directory searched per listed name; and for a name found in it, but
// no entry of it (with or without .BMP), the entry it is first found in, or
// the entries that occurrence runs over.
struct PlainEntry {
  Text name;
  bool found = false;
  Text within;
};
std::vector<PlainEntry> PlainRule(const std::vector<std::string>& offered,
                                  const std::string& directory) {
  const Directory entries_of = DirectoryOf(directory);
  Text list = ";";
  for (const std::string& name : offered) {
    if (Find(list, name) == 0) list += name + ";";
  }
  std::vector<PlainEntry> entries;
  const Pos last = Length(TrimRight(list));
  for (Pos start = 1; start < last;) {
    Pos end = FindFrom(start + 1, list, ";");
    Text name = Substring(list, start + 1, end - start - 1);
    const Pos at = FindFrom(1, Upper(directory), Upper(name));
    bool entry = false;
    for (std::size_t i = 0; i < entries_of.size(); ++i) {
      const std::string_view listed = entries_of.Entry(i);
      const Text upper = Upper(listed.substr(0, listed.find(' ')));
      entry = entry || upper == Upper(name) || upper == Upper(name) + ".BMP";
    }
    // The entries from the one its first occurrence starts in to the one it
    // ends in.
    const auto first = static_cast<std::size_t>(at - 1);
    const Text within = at != 0 && !entry ? Text(entries_of.Entries(entries_of.EntryAt(first),
                                                                    entries_of.EntryAt(first + name.size() - 1)))
                                          : Text();
    entries.push_back({name, at != 0, within});
    start = end;
  }
  return entries;
}

TEST(ScreenNamesTest, GivesTheAnswersOfThePlainRuleOnRandomInputs) {
  std::mt19937 rng(2026);
  // Small alphabets so that names often lie inside one another and inside
  // the directory's words, now and then across their blanks and dots.
  auto word = [&](int max, const std::string& letters) {
    std::string w;
    int n = static_cast<int>(rng() % static_cast<unsigned>(max));
    for (int i = 0; i < n; ++i) w += letters[rng() % letters.size()];
    return w;
  };
  const std::string name_letters = std::string(6, 'a') + std::string(6, 'b') + "ABAB__ss. ";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> offered;
    // Up to more names than are offered ahead of being taken.
    int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) offered.push_back(word(6, name_letters));
    std::string directory = " ";
    int entries = static_cast<int>(rng() % 8);
    for (int i = 0; i < entries; ++i) {
      // Now and then an entry that is a name with .BMP.
      directory += (i % 3 == 2 && !offered.empty() ? offered[rng() % offered.size()] + ".bmp" : word(12, "abAB_s.")) + " ";
    }
    ScreenNames names;
    // The report's work in up to five parts at once, sometimes more than
    // there are names or entries.
    names.AllowThreads(1 + round % 5);
    // Each offer with its own place: a name's entry keeps its first's.
    for (std::size_t i = 0; i < offered.size(); ++i) {
      const Finding first{Check::kMissingBitmap, ItemPlace{static_cast<std::int64_t>(i), 0}, 0, 0, 0};
      names.Offer(offered[i], &first);
    }
    const Directory entries_of = DirectoryOf(directory);
    auto fast = names.Report(entries_of);
    auto plain = PlainRule(offered, directory);
    ASSERT_EQ(fast.size(), plain.size()) << "round " << round;
    // In order, as the listing takes them, and each as asked for alone.
    std::size_t at = 0;
    for (const ScreenNames::Entry& entry : fast) {
      ASSERT_LT(at, plain.size()) << "round " << round;
      EXPECT_EQ(entry.name, plain[at].name) << "round " << round;
      EXPECT_EQ(entry.found, plain[at].found) << "round " << round << " " << entry.name;
      EXPECT_EQ(entry.within, plain[at].within) << "round " << round << " " << entry.name;
      ++at;
    }
    EXPECT_EQ(at, plain.size()) << "round " << round;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].name, plain[i].name) << "round " << round;
      EXPECT_EQ(fast[i].found, plain[i].found) << "round " << round << " " << fast[i].name;
      EXPECT_EQ(fast[i].within, plain[i].within) << "round " << round << " " << fast[i].name;
      const auto first = std::find(offered.begin(), offered.end(), fast[i].name) - offered.begin();
      EXPECT_EQ(names.FirstOf(fast[i].number).place.kept, first)
          << "round " << round << " " << fast[i].name;
    }
  }
}

}  // namespace
}  // namespace kep
