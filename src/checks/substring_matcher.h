// Which of a set of patterns occur in the texts scanned: one Aho-Corasick
// automaton, so a scan costs the length of the text, not the number of
// patterns times it.
#ifndef KEP_CHECKS_SUBSTRING_MATCHER_H_
#define KEP_CHECKS_SUBSTRING_MATCHER_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kep {

class SubstringMatcher {
 public:
  // Patterns must not be empty; with fold_case, ASCII letters match without
  // regard to case (in the patterns and in the texts). The patterns' bytes
  // need not outlive the constructor.
  SubstringMatcher(const std::vector<std::string_view>& patterns, bool fold_case);

  // Notes every pattern that occurs in text.
  void Scan(std::string_view text);
  // Whether the pattern (by its index) occurred in any text scanned so far.
  bool Occurred(std::size_t pattern) const;

 private:
  using StateId = std::int32_t;
  static constexpr StateId kNone = -1;
  static constexpr StateId kRoot = 0;
  struct State {
    StateId child = kNone;    // first child in the trie
    StateId sibling = kNone;  // next child of the same parent
    StateId fail = kRoot;     // longest proper suffix that is in the trie
    StateId output = kNone;   // nearest state on the fail chain ending a pattern
    unsigned char label = 0;
    bool ends_pattern = false;
    bool occurred = false;
  };

  unsigned char Fold(char c) const;
  StateId Child(StateId state, unsigned char byte) const;
  StateId Next(StateId state, unsigned char byte) const;

  bool fold_case_;
  std::vector<State> states_;
  std::array<StateId, 256> root_next_{};
  std::vector<StateId> pattern_state_;
};

}  // namespace kep

#endif  // KEP_CHECKS_SUBSTRING_MATCHER_H_
