// Which of a set of patterns occur in the texts scanned, and where each
// first ended: one Aho-Corasick automaton, so a scan costs the length of
// the text, not the number of patterns times it. The automaton is only
// read by a scan: texts may be scanned on several threads at once, each
// into hits of its own.
#ifndef KEP_CHECKS_SUBSTRING_MATCHER_H_
#define KEP_CHECKS_SUBSTRING_MATCHER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "checks/large_table.h"

namespace kep {

class SubstringMatcher {
 public:
  // The most room the table of every state's next state may take; an
  // automaton whose table would be larger follows its failure links while
  // it scans instead.
  static constexpr std::size_t kTableLimit = std::size_t{32} << 20;

  // Patterns must not be empty; with fold_case, ASCII letters match without
  // regard to case (in the patterns and in the texts). The patterns' bytes
  // need not outlive the constructor.
  SubstringMatcher(const std::vector<std::string_view>& patterns, bool fold_case,
                   std::size_t table_limit = kTableLimit);

  // What the texts scanned into them held: where each pattern first ended,
  // as the offset after its last byte.
  class Hits;
  // Notes in hits every pattern that occurs in text, a text that begins at
  // offset base of whatever the texts scanned are parts of.
  void Scan(std::string_view text, std::size_t base, Hits& hits) const;
  // The same of two texts, a byte of each in turn: a scan's steps wait
  // each for the one before, and two scans' steps wait at once.
  void ScanTwo(std::string_view a, std::size_t base_a, std::string_view b, std::size_t base_b,
               Hits& hits) const;

 private:
  using StateId = std::int32_t;
  static constexpr StateId kNone = -1;
  static constexpr StateId kRoot = 0;
  struct State {
    StateId child = kNone;    // first child in the trie (without the table)
    StateId sibling = kNone;  // next child of the same parent (the same)
    StateId fail = kRoot;     // longest proper suffix that is in the trie
    StateId output = kNone;   // nearest state on the fail chain ending a pattern
    std::uint16_t label = 0;  // the byte's class
    bool ends_pattern = false;
  };

  // Adds each pattern's path to the trie, each step by step(state, label),
  // which gives the next state (made where there was none) or kNone where
  // there is no room for it: then false.
  template <typename Step>
  bool AddPatterns(const std::vector<std::string_view>& patterns, Step step);
  // The trie and its links in the table, or, where it outgrows the limit,
  // false with nothing built.
  bool BuildTable(const std::vector<std::string_view>& patterns, std::size_t table_limit);
  void BuildLists(const std::vector<std::string_view>& patterns);
  StateId Child(StateId state, std::uint16_t label) const;
  StateId Next(StateId state, std::uint16_t label) const;
  // With the table, the state after state on byte.
  StateId TableStep(StateId state, char byte) const {
    return next_[static_cast<std::size_t>(state) * classes_ + class_of_[static_cast<unsigned char>(byte)]];
  }
  void Note(StateId state, std::size_t end, Hits& hits) const;
  // With the table, a scan of text from byte from on, in state there.
  void TableScan(StateId state, std::string_view text, std::size_t from, std::size_t base, Hits& hits) const;

  // The bytes that occur in no pattern share class 0; the others, folded
  // if asked, have a class each from 1 up.
  std::array<std::uint16_t, 256> class_of_{};
  std::size_t classes_ = 1;
  LargeTable<State> states_;
  std::array<StateId, 257> root_next_{};  // by class
  // Where it fits, the next state of every state for every class, row by
  // row: a scan then takes one step a byte.
  LargeTable<StateId> next_;
  std::vector<StateId> pattern_state_;
};

class SubstringMatcher::Hits {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  explicit Hits(const SubstringMatcher& matcher) : matcher_(matcher) {}
  // Whether the pattern (by its index) occurred in any text scanned so far.
  bool Occurred(std::size_t pattern) const { return FirstEnd(pattern) != kNever; }
  // Where it first ended, as base gave it, or kNever: the earliest end in
  // all the texts scanned, in whatever order they were scanned.
  std::size_t FirstEnd(std::size_t pattern) const {
    if (first_end_.empty()) return kNever;  // nothing scanned yet
    return first_end_[static_cast<std::size_t>(matcher_.pattern_state_[pattern])];
  }

 private:
  friend class SubstringMatcher;
  const SubstringMatcher& matcher_;
  // By state, made at the first scan by the thread that scans: the hits of
  // parts scanned at once each take their fresh room on their own thread.
  std::vector<std::size_t> first_end_;
};

}  // namespace kep

#endif  // KEP_CHECKS_SUBSTRING_MATCHER_H_
