#include "checks/screen_names.h"

#include "checks/substring_matcher.h"

namespace kep {

void ScreenNames::Offer(std::string_view name) {
  // An empty name is always in the list (which is never empty); a name seen
  // before is in it or inside a name that is, for the list only grows.
  if (name.empty() || seen_.find(name) != seen_.end()) return;
  order_.push_back(*seen_.emplace(name).first);
}

std::vector<ScreenNames::Entry> ScreenNames::Report(std::string_view directory) const {
  // A name without ';' occurs in the list exactly when it occurs inside one
  // of the names added before it.
  std::vector<std::string_view> listed;
  {
    SubstringMatcher earlier(order_, false);
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (earlier.Occurred(i)) continue;
      listed.push_back(order_[i]);
      earlier.Scan(order_[i]);
    }
  }
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  SubstringMatcher present(listed, true);
  present.Scan(directory);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    entries.push_back(Entry{Text(listed[i]), present.Occurred(i)});
  }
  return entries;
}

}  // namespace kep
