// The bitmap name list: screen names collected in order, each added only
// when it occurs nowhere inside the list so far (a substring test over
// ';'-separated names), then looked up in the directory text, letter case
// ignored.
//
// The list only matters for the report after the last item, so names are
// just gathered (once each) while the file is read, and the answers of the
// substring rule are worked out at the report: a name that is an entry of
// the directory (with or without .BMP) is in it, and the rest are answered
// with one automaton each instead of one search of the list or the
// directory per name.
#ifndef KEP_CHECKS_SCREEN_NAMES_H_
#define KEP_CHECKS_SCREEN_NAMES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/bit_set.h"
#include "checks/findings.h"
#include "checks/name_shards.h"
#include "checks/name_table.h"
#include "checks/substring_matcher.h"
#include "text/text.h"

namespace kep {

// The directory text: every entry of DIRLIST followed by one blank, and
// where each entry starts in it.
class Directory {
 public:
  void Add(std::string_view entry) {
    starts_.push_back(text_.size());
    text_ += entry;
    text_ += ' ';
  }
  // Room for about bytes of entries.
  void Reserve(std::size_t bytes) { text_.reserve(bytes + 1); }
  const Text& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return starts_.size(); }
  // Where entry i begins in the text.
  std::size_t StartOf(std::size_t i) const { return starts_[i]; }
  // Entry i, without the blank after it.
  std::string_view Entry(std::size_t i) const { return Entries(i, i); }
  // Entries first to last, with the blanks between them.
  std::string_view Entries(std::size_t first, std::size_t last) const {
    const std::size_t end = last + 1 < starts_.size() ? starts_[last + 1] : text_.size();
    return std::string_view(text_).substr(starts_[first], end - 1 - starts_[first]);
  }
  // The entry that holds the byte at offset of the text (an entry's blank
  // is its own).
  std::size_t EntryAt(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  }

 private:
  Text text_;
  std::vector<std::size_t> starts_;
};

class ScreenNames {
 public:
  // A name as it occurs; names never hold ';'; an empty name is never in
  // the list. With first, the finding its missing bitmap would be, kept for
  // the name's first offer. Where threads are allowed, the names are
  // gathered in shards on them (see checks/name_shards.h).
  void Offer(std::string_view name, const Finding* first = nullptr);
  // Room for about count distinct names from the first offer on (up to a
  // bound), taken by the threads that gather them.
  void Expect(std::size_t count) {
    expected_ = std::min<std::size_t>(count, kMostExpected);
    names_.Split(threads_, expected_);
  }

  // The names offered to later, in its order, each with its first, as
  // though offered here after this list's own.
  void Take(ScreenNames& later);

  // About how many distinct names were offered (those not yet taken on
  // the threads, or held back for the memory's answer, aside).
  std::size_t distinct() const { return names_.distinct(); }

  // The names may be gathered in as many shards, on as many threads, and
  // the report's work split over as many; before the first offer.
  void AllowThreads(unsigned count) {
    threads_ = std::max(1u, count);
    names_.Split(threads_, expected_);
  }

  struct Entry {
    std::string_view name;  // its bytes held by the list, as long as it lives
    bool found = false;
    std::uint32_t number = 0;  // among the distinct names offered, from 0
    // Where the directory has no entry that is the name itself (with or
    // without .BMP) but holds it all the same: the entry it is first found
    // in, or the entries it runs over (its bytes the directory's).
    std::string_view within;
  };
  class NameReport;
  // The names of the list in order, each with whether the directory text
  // holds it. An entry is of a file's name: of what it holds up to its
  // first blank, with or without .BMP.
  NameReport Report(const Directory& directory);
  // The first that came with the first offer of the name of that number.
  const Finding& FirstOf(std::uint32_t number) const;

 private:
  static constexpr std::size_t kAhead = 16;
  // 16 MiB of tables: a table stays at most half full.
  static constexpr std::size_t kMostExpected = (std::size_t{1} << 18) - 1;
  // By number, whether an entry of the directory, from first up to (not
  // with) last, is the name, letter case aside, with or without .BMP.
  BitSet Entries(const Directory& directory, std::size_t first, std::size_t last) const;
  // The same of every entry, in parts on threads where allowed, while
  // work() is done on this one; the table's room of the lookups is given
  // back as soon as they are done, on the thread that did the last of them.
  template <typename Work>
  BitSet EntriesWhile(const Directory& directory, Work work);
  // The names shorter than one before them, which alone may lie inside an
  // earlier name, by number, and their automaton.
  struct Shorter {
    std::vector<std::uint32_t> numbers;
    std::optional<SubstringMatcher> matcher;
  };
  Shorter ShorterNames() const;
  // The numbers of the names of the list, by the list's rule.
  std::vector<std::uint32_t> Listed(Shorter& shorter) const;
  // Looks the names of the report not yet found up in the directory text.
  void FindInside(NameReport& report, const Directory& directory) const;

  NameShards names_;  // the distinct names, in the order they came
  std::size_t expected_ = 0;
  unsigned threads_ = 1;
};

// The report's entries, made as they are asked for: a name list's report
// holds a number of each name it lists and a bit of each name, not the
// entries themselves, whose room would be written afresh at the report.
class ScreenNames::NameReport {
 public:
  std::size_t size() const { return numbers_.size(); }
  Entry operator[](std::size_t i) const;

  // In order, the names found within an entry met on the way: the listing
  // walks all of them, and a search for each would cost more than the rest
  // of its line.
  class Iterator {
   public:
    Iterator(const NameReport& report, std::size_t at) : report_(&report), at_(at) { Meet(); }
    Entry operator*() const { return report_->EntryAt(at_, within_); }
    Iterator& operator++() {
      ++at_;
      Meet();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    // within_ on to the first name found within an entry that is not
    // before the name at at_.
    void Meet() {
      if (at_ >= report_->size()) return;
      const std::uint32_t number = report_->numbers_[at_];
      while (within_ < report_->within_.size() && report_->within_[within_].number < number) ++within_;
    }
    const NameReport* report_;
    std::size_t at_;
    std::size_t within_ = 0;  // in the report's within_
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

 private:
  friend class ScreenNames;
  struct Within {
    std::uint32_t number;
    std::string_view entries;
  };
  // The entry at i, within being where its name would be in within_.
  Entry EntryAt(std::size_t i, std::size_t within) const;
  const NameShards* names_ = nullptr;
  std::vector<std::uint32_t> numbers_;  // of the names listed, in order
  BitSet found_;                        // by number
  std::vector<Within> within_;          // by number, in order
};

}  // namespace kep

#endif  // KEP_CHECKS_SCREEN_NAMES_H_
