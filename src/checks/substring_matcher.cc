#include "checks/substring_matcher.h"

#include <algorithm>

#include "text/text.h"

namespace kep {

SubstringMatcher::SubstringMatcher(const std::vector<std::string_view>& patterns,
                                   bool fold_case, std::size_t table_limit)
    : states_(1) {
  // The byte classes: the automaton's labels are classes, so that a table
  // row holds only the bytes the patterns have.
  const auto fold = [&](char c) {
    return static_cast<unsigned char>(fold_case ? UpperByte(c) : c);
  };
  std::array<bool, 256> used{};
  for (std::string_view pattern : patterns) {
    for (char c : pattern) used[fold(c)] = true;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (used[byte]) class_of_[byte] = static_cast<std::uint16_t>(classes_++);
  }
  if (fold_case) {
    for (unsigned char c = 'a'; c <= 'z'; ++c) class_of_[c] = class_of_[UpperByte(static_cast<char>(c))];
  }
  pattern_state_.reserve(patterns.size());
  if (!BuildTable(patterns, table_limit)) BuildLists(patterns);
}

template <typename Step>
bool SubstringMatcher::AddPatterns(const std::vector<std::string_view>& patterns, Step step) {
  // Patterns often come in an order in which each begins as the one before
  // it does (s_screen15, s_screen16, ...): the states on the path of the one
  // before are kept by depth, and a pattern's walk down the trie begins
  // where the bytes they share end. Each step down waits for the one before
  // it; comparing the bytes does not.
  std::string_view before;
  std::vector<StateId> path{kRoot};  // path[depth]: the state after depth bytes of before
  for (std::string_view pattern : patterns) {
    const std::size_t most = std::min(before.size(), pattern.size());
    std::size_t shared = 0;
    while (shared < most && before[shared] == pattern[shared]) ++shared;
    path.resize(shared + 1);
    StateId state = path.back();
    for (std::size_t at = shared; at < pattern.size(); ++at) {
      state = step(state, class_of_[static_cast<unsigned char>(pattern[at])]);
      if (state == kNone) return false;
      path.push_back(state);
    }
    states_[state].ends_pattern = true;
    pattern_state_.push_back(state);
    before = pattern;
  }
  return true;
}

bool SubstringMatcher::BuildTable(const std::vector<std::string_view>& patterns,
                                  std::size_t table_limit) {
  // A row for each state, made with the state: in the trie, a row holds the
  // state's children and 0 elsewhere (the root is no one's child).
  const std::size_t most_states = table_limit / sizeof(StateId) / classes_;
  if (most_states == 0) return false;
  std::size_t bytes = 1;
  for (std::string_view pattern : patterns) bytes += pattern.size();
  // Reserved for the most there can be, so that neither is copied as it
  // grows; the room of a large table is only taken where it is written.
  states_.reserve(std::min(bytes, most_states));
  next_.reserve(std::min(bytes, most_states) * classes_);
  next_.resize(classes_);
  const bool fits = AddPatterns(patterns, [&](StateId state, std::uint16_t label) {
    const std::size_t cell = static_cast<std::size_t>(state) * classes_ + label;
    if (next_[cell] == kRoot) {
      if (states_.size() >= most_states) return kNone;
      next_[cell] = static_cast<StateId>(states_.size());
      states_.emplace_back();
      next_.resize(next_.size() + classes_);
    }
    return next_[cell];
  });
  if (!fits) {
    // Given back, not only emptied: the rows made so far hold room.
    next_ = LargeTable<StateId>();
    states_.resize(1);
    pattern_state_.clear();
    return false;
  }
  // Fail and output links, breadth first so a state's fail state is done
  // before it: a row's cells without a child become those of its fail
  // state's row, and a child's fail state is that row's cell.
  std::vector<StateId> queue;
  queue.reserve(states_.size());
  for (std::size_t label = 1; label < classes_; ++label) {
    if (next_[label] != kRoot) queue.push_back(next_[label]);
  }
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const StateId state = queue[at];
    State& s = states_[state];
    s.output = s.ends_pattern ? state : states_[s.fail].output;
    StateId* const row = &next_[static_cast<std::size_t>(state) * classes_];
    const StateId* const fail_row = &next_[static_cast<std::size_t>(s.fail) * classes_];
    for (std::size_t label = 0; label < classes_; ++label) {
      if (row[label] == kRoot) {
        row[label] = fail_row[label];
      } else {
        states_[row[label]].fail = fail_row[label];
        queue.push_back(row[label]);
      }
    }
  }
  return true;
}

void SubstringMatcher::BuildLists(const std::vector<std::string_view>& patterns) {
  // The trie, each state's children in a list.
  AddPatterns(patterns, [&](StateId state, std::uint16_t label) {
    StateId next = Child(state, label);
    if (next == kNone) {
      next = static_cast<StateId>(states_.size());
      State added;
      added.label = label;
      added.sibling = states_[state].child;
      states_.push_back(added);
      states_[state].child = next;
    }
    return next;
  });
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

SubstringMatcher::StateId SubstringMatcher::Child(StateId state, std::uint16_t label) const {
  for (StateId child = states_[state].child; child != kNone; child = states_[child].sibling) {
    if (states_[child].label == label) return child;
  }
  return kNone;
}

SubstringMatcher::StateId SubstringMatcher::Next(StateId state, std::uint16_t label) const {
  for (;;) {
    if (state == kRoot) return root_next_[label];
    const StateId child = Child(state, label);
    if (child != kNone) return child;
    state = states_[state].fail;
  }
}

void SubstringMatcher::Note(StateId state, std::size_t end, Hits& hits) const {
  // Every pattern on the output chain occurs here. A state noted at an end
  // no later than this one had its whole chain noted no later, so the walk
  // stops there: texts may be scanned in any order, and what is noted of a
  // state is its first end all the same.
  for (StateId out = states_[state].output;
       out != kNone && hits.first_end_[static_cast<std::size_t>(out)] > end;
       out = states_[states_[out].fail].output) {
    hits.first_end_[static_cast<std::size_t>(out)] = end;
  }
}

void SubstringMatcher::ScanTwo(std::string_view a, std::size_t base_a, std::string_view b, std::size_t base_b,
                               Hits& hits) const {
  if (next_.empty()) {
    // A step that walks failure links gains nothing.
    Scan(a, base_a, hits);
    return Scan(b, base_b, hits);
  }
  if (a.size() > b.size()) {
    std::swap(a, b);
    std::swap(base_a, base_b);
  }
  if (hits.first_end_.empty()) hits.first_end_.assign(states_.size(), Hits::kNever);
  StateId in_a = kRoot, in_b = kRoot;
  for (std::size_t i = 0; i < a.size(); ++i) {
    in_a = TableStep(in_a, a[i]);
    in_b = TableStep(in_b, b[i]);
    if (states_[in_a].output != kNone) Note(in_a, base_a + i + 1, hits);
    if (states_[in_b].output != kNone) Note(in_b, base_b + i + 1, hits);
  }
  // The rest of the longer one.
  TableScan(in_b, b, a.size(), base_b, hits);
}

void SubstringMatcher::TableScan(StateId state, std::string_view text, std::size_t from, std::size_t base,
                                 Hits& hits) const {
  for (std::size_t i = from; i < text.size(); ++i) {
    state = TableStep(state, text[i]);
    if (states_[state].output != kNone) Note(state, base + i + 1, hits);
  }
}

void SubstringMatcher::Scan(std::string_view text, std::size_t base, Hits& hits) const {
  if (hits.first_end_.empty()) hits.first_end_.assign(states_.size(), Hits::kNever);
  if (!next_.empty()) return TableScan(kRoot, text, 0, base, hits);
  StateId state = kRoot;
  for (std::size_t i = 0; i < text.size(); ++i) {
    state = Next(state, class_of_[static_cast<unsigned char>(text[i])]);
    if (states_[state].output != kNone) Note(state, base + i + 1, hits);
  }
}

}  // namespace kep
