// The bitmap name list: screen names collected in order, each added only
// when it occurs nowhere inside the list so far (a substring test over
// ';'-separated names), then looked up in the directory text, letter case
// ignored.
//
// The list only matters for the report after the last item, so names are
// just gathered (once each) while the file is read, and the answers of the
// substring rule are worked out at the report, with one automaton each
// instead of one search of the list or the directory per name.
#ifndef KEP_CHECKS_SCREEN_NAMES_H_
#define KEP_CHECKS_SCREEN_NAMES_H_

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/text.h"

namespace kep {

class ScreenNames {
 public:
  // A name as it occurs; names never hold ';'.
  void Offer(std::string_view name);

  struct Entry {
    Text name;
    bool found = false;
  };
  // The names of the list in order, each with whether the directory text
  // holds it.
  std::vector<Entry> Report(std::string_view directory) const;

 private:
  // Looks names up as they are, without making a string of each.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> seen_;
  std::vector<std::string_view> order_;  // into seen_, whose nodes stay put
};

}  // namespace kep

#endif  // KEP_CHECKS_SCREEN_NAMES_H_
