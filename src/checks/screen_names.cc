#include "checks/screen_names.h"

namespace kep {

void ScreenNames::Offer(std::string_view name) {
  // The list is never empty, so an empty name is always "found" in it.
  if (Find(list_, name) == 0) list_.append(name).push_back(';');
}

std::vector<ScreenNames::Entry> ScreenNames::Report(
    std::string_view directory) const {
  std::vector<Entry> entries;
  const Text upper_directory = Upper(directory);
  const Pos last = Length(TrimRight(list_));
  Pos start = 1;
  while (start < last) {
    Pos end = FindFrom(start + 1, list_, ";");
    Text name = Substring(list_, start + 1, end - start - 1);
    bool found = FindFrom(1, upper_directory, Upper(name)) != 0;
    entries.push_back(Entry{std::move(name), found});
    start = end;
  }
  return entries;
}

}  // namespace kep
