#include "checks/substring_matcher.h"

#include "text/text.h"

namespace kep {

SubstringMatcher::SubstringMatcher(const std::vector<std::string_view>& patterns,
                                   bool fold_case)
    : fold_case_(fold_case), states_(1) {
  // The trie.
  pattern_state_.reserve(patterns.size());
  for (std::string_view pattern : patterns) {
    StateId state = kRoot;
    for (char c : pattern) {
      const unsigned char byte = Fold(c);
      StateId next = Child(state, byte);
      if (next == kNone) {
        next = static_cast<StateId>(states_.size());
        State added;
        added.label = byte;
        added.sibling = states_[state].child;
        states_.push_back(added);
        states_[state].child = next;
      }
      state = next;
    }
    states_[state].ends_pattern = true;
    pattern_state_.push_back(state);
  }
  // Fail and output links, breadth first so a state's fail state is done
  // before it.
  root_next_.fill(kRoot);
  std::vector<StateId> queue;
  queue.reserve(states_.size());
  for (StateId child = states_[kRoot].child; child != kNone; child = states_[child].sibling) {
    root_next_[states_[child].label] = child;
    states_[child].fail = kRoot;
    queue.push_back(child);
  }
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const StateId state = queue[at];
    State& s = states_[state];
    s.output = s.ends_pattern ? state : states_[s.fail].output;
    for (StateId child = s.child; child != kNone; child = states_[child].sibling) {
      states_[child].fail = Next(states_[state].fail, states_[child].label);
      queue.push_back(child);
    }
  }
}

unsigned char SubstringMatcher::Fold(char c) const {
  return static_cast<unsigned char>(fold_case_ ? UpperByte(c) : c);
}

SubstringMatcher::StateId SubstringMatcher::Child(StateId state, unsigned char byte) const {
  for (StateId child = states_[state].child; child != kNone; child = states_[child].sibling) {
    if (states_[child].label == byte) return child;
  }
  return kNone;
}

SubstringMatcher::StateId SubstringMatcher::Next(StateId state, unsigned char byte) const {
  for (;;) {
    if (state == kRoot) return root_next_[byte];
    const StateId child = Child(state, byte);
    if (child != kNone) return child;
    state = states_[state].fail;
  }
}

void SubstringMatcher::Scan(std::string_view text) {
  StateId state = kRoot;
  for (char c : text) {
    state = Next(state, Fold(c));
    // Every pattern on the output chain occurs here. A state already noted
    // had its whole chain noted with it, so the walk stops there: each
    // state is noted once in all.
    for (StateId out = states_[state].output; out != kNone && !states_[out].occurred;
         out = states_[states_[out].fail].output) {
      states_[out].occurred = true;
    }
  }
}

bool SubstringMatcher::Occurred(std::size_t pattern) const {
  return states_[pattern_state_[pattern]].occurred;
}

}  // namespace kep
