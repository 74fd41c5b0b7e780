#include "checks/screen_names.h"

#include "checks/substring_matcher.h"

namespace kep {

void ScreenNames::Offer(std::string_view name, const Finding* first) {
  // An empty name is always in the list (which is never empty); a name seen
  // before is in it or inside a name that is, for the list only grows.
  if (name.empty()) return;
  if (queued_ == kAhead) {
    Take(queue_[oldest_]);
    oldest_ = (oldest_ + 1) % kAhead;
    --queued_;
  }
  Offered& offered = queue_[(oldest_ + queued_) % kAhead];
  ++queued_;
  offered.name.assign(name);
  offered.hash = NameHash(name);
  offered.first = first != nullptr ? *first : Finding{};
  if (first != nullptr) keep_firsts_ = true;
  names_.Prefetch(offered.hash);
}

void ScreenNames::Take(Offered& offered) {
  const auto [number, added] = names_.Insert(offered.name, offered.hash);
  if (added && keep_firsts_) {
    firsts_.resize(number + 1);
    firsts_[number] = offered.first;
  }
}

std::vector<ScreenNames::Entry> ScreenNames::Report(std::string_view directory) {
  for (; queued_ > 0; --queued_, oldest_ = (oldest_ + 1) % kAhead) Take(queue_[oldest_]);
  std::vector<std::string_view> names;
  names.reserve(names_.size());
  for (std::uint32_t i = 0; i < names_.size(); ++i) names.push_back(names_[i]);
  // A name without ';' occurs in the list exactly when it occurs inside one
  // of the names added before it.
  std::vector<std::string_view> listed;
  std::vector<std::uint32_t> listed_number;
  {
    SubstringMatcher earlier(names, false);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (earlier.Occurred(i)) continue;
      listed.push_back(names[i]);
      listed_number.push_back(static_cast<std::uint32_t>(i));
      earlier.Scan(names[i]);
    }
  }
  // A name that is a whole word of the directory text (between blanks and
  // dots), letter case aside, occurs in it: the words are looked up among
  // the upper-cased names, and only the names not found so need the
  // automaton.
  NameTable upper;
  upper.Reserve(listed.size());
  std::vector<std::uint32_t> upper_of;
  upper_of.reserve(listed.size());
  Text word;
  for (std::string_view name : listed) {
    word.assign(name);
    for (char& c : word) c = UpperByte(c);
    upper_of.push_back(upper.Insert(word).first);
  }
  std::vector<bool> whole_word(upper.size(), false);
  for (std::size_t at = 0; at < directory.size();) {
    // A plain loop: find_first_of looks for each byte with a call of its own.
    std::size_t end = at;
    while (end < directory.size() && directory[end] != ' ' && directory[end] != '.') ++end;
    if (end > at) {
      word.assign(directory.substr(at, end - at));
      for (char& c : word) c = UpperByte(c);
      const std::uint32_t number = upper.Find(word);
      if (number != NameTable::kNone) whole_word[number] = true;
    }
    at = end + 1;
  }
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  std::vector<std::string_view> unsure;
  std::vector<std::size_t> unsure_entry;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const bool found = whole_word[upper_of[i]];
    if (!found) {
      unsure.push_back(listed[i]);
      unsure_entry.push_back(i);
    }
    entries.push_back(Entry{Text(listed[i]), found, listed_number[i]});
  }
  if (!unsure.empty()) {
    SubstringMatcher present(unsure, true);
    present.Scan(directory);
    for (std::size_t i = 0; i < unsure.size(); ++i) {
      entries[unsure_entry[i]].found = present.Occurred(i);
    }
  }
  return entries;
}

}  // namespace kep
