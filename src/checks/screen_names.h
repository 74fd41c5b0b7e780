// The bitmap name list: screen names collected in order, each added only
// when it occurs nowhere inside the list so far (a substring test over
// ';'-separated names), then looked up in the directory text, letter case
// ignored.
//
// The list only matters for the report after the last item, so names are
// just gathered (once each) while the file is read, and the answers of the
// substring rule are worked out at the report: a name that is a whole word
// of the directory text is in it, and the rest are answered with one
// automaton each instead of one search of the list or the directory per
// name.
#ifndef KEP_CHECKS_SCREEN_NAMES_H_
#define KEP_CHECKS_SCREEN_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "checks/name_table.h"
#include "text/text.h"

namespace kep {

class ScreenNames {
 public:
  // A name as it occurs; names never hold ';'. Gives the number of the
  // name among the distinct names offered (from 0), and whether it is new;
  // an empty name has none.
  std::pair<std::uint32_t, bool> Offer(std::string_view name);

  struct Entry {
    Text name;
    bool found = false;
    std::uint32_t number = 0;  // as Offer gave it
  };
  // The names of the list in order, each with whether the directory text
  // holds it.
  std::vector<Entry> Report(std::string_view directory) const;

 private:
  NameTable names_;  // the distinct names, in the order they came
};

}  // namespace kep

#endif  // KEP_CHECKS_SCREEN_NAMES_H_
